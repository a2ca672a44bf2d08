// Rendering's services.
#include "render/install.h"

#include "core/services.h"
#include "render/sample.h"

void InstallRenderServices() { coreServices.drawFormatSample = DrawFormatSample; }
