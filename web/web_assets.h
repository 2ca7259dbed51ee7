// The web view's own files (HTML, CSS, JavaScript), built into the program from web/static when
// it is compiled, so that the server reads nothing from the disk to serve them.
#pragma once

#include <string_view>

struct WebAsset {
    std::string_view path;  // "/", "/app.js"
    std::string_view contentType;
    std::string_view body;
};

// nullptr for a path that is none of them.
const WebAsset* FindWebAsset(std::string_view path);
