// The formula engine's calls on the DDE link table of the current table (exchange/ddelinks.h):
// compiling an external reference enters its server, topic and item by name, storing a formula
// takes one reference of each of its links and removing it releases them, so that a formula keeps
// its link's names and the table counts who uses each link. Installed by InstallModuleServices.
// Conversations with the servers and the links' data belong to data exchange's DDE client; until
// it exists no link holds data (an external reference evaluates to the link error) and files
// bring no saved link values.
#pragma once

// Installs the compiler's and the registration's link hooks.
void InstallLinkHooks();
