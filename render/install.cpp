// Rendering's services.
#include "render/install.h"

#include "core/services.h"
#include "render/geometry.h"
#include "render/sample.h"

// Points two coreServices entries at rendering's functions, through which the core can call them.
void InstallRenderServices() {
  coreServices.drawFormatSample = DrawFormatSample;
  coreServices.updateScrollBars = UpdateScrollBars;
}
