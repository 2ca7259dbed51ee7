// The pictures and the help page are compiled into this static library; a static library's
// resources have to be registered by hand before their first use.
#pragma once

void LoadAppResources();
