// The OLE layer's services: what the layers below call of it (the table writer and reader's
// record 46, the painter's objects, the sheet window's mouse, the table's life), filled at start-up.
#pragma once

void InstallOleServices();
// Module start-up and shut-down: the server side (OLE itself, the offered formats) and the
// container side (the OLE user-interface library, the formats of pastes).
void StartOle();
void StopOle();
// Tests: the module-wide state of the OLE layer.
void ResetOleStateForTests();
