#include "app/base/resources.h"

#include <QtGlobal>

// Outside any namespace: the macro declares the resource's registration function.
static bool RegisterAppResources() {
    Q_INIT_RESOURCE(pelorand);
    return true;
}

void LoadAppResources() {
    static const bool registered = RegisterAppResources();
    static_cast<void>(registered);
}
