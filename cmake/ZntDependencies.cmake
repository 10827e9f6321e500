# Outside libraries. Each is found here once and used only by the layer that wraps it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
