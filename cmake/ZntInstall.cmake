# What `cmake --install` puts under its prefix; every path in it is relative to the
# prefix, so the tree can be moved as a whole:
#
#   lib/libZNTAPI.so.1.0 (and its links)   the library
#   lib/ColorProfiles/                     the profiles that start-up loads
#   include/ZNTAPI/                        the public interfaces and their geometry types
#   lib/cmake/ZNTAPI/                      find_package(ZNTAPI): the target ZNTAPI::ZNTAPI
#   lib/pkgconfig/ZNTAPI.pc                pkg-config --cflags --libs ZNTAPI
include(CMakePackageConfigHelpers)

install(TARGETS ZNTAPI EXPORT ZNTAPITargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)

file(GLOB public_headers ${PROJECT_SOURCE_DIR}/ZNTAPI/include/*.h)
install(FILES ${public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZNTAPI)
# The geometry headers that the public interfaces include, and nothing beneath them.
install(FILES
    ${PROJECT_SOURCE_DIR}/libs/kestrum/include/Kestrum/SimplePath.h
    ${PROJECT_SOURCE_DIR}/libs/kestrum/include/Kestrum/Geometry.h
    ${PROJECT_SOURCE_DIR}/libs/kestrum/include/Kestrum/NodePool.h
    ${PROJECT_SOURCE_DIR}/libs/kestrum/include/Kestrum/Memory.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZNTAPI/Kestrum)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ZNTAPI)
install(EXPORT ZNTAPITargets NAMESPACE ZNTAPI:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZNTAPIConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/ZNTAPIConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZNTAPIConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZNTAPIConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ZNTAPIConfigVersion.cmake
        DESTINATION ${package_dir})

# The prefix is found from where the file lies, so that the tree can move.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZNTAPI.pc.in ${CMAKE_CURRENT_BINARY_DIR}/ZNTAPI.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZNTAPI.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
