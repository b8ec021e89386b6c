# Install rules: the library, its headers (folder structure kept, so the framework's own include
# paths work for consumers), an exported CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS embers EXPORT embersTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY math gl resources textures
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/embers
        FILES_MATCHING PATTERN "*.h")
install(EXPORT embersTargets NAMESPACE embers::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/embers)

configure_package_config_file(cmake/embersConfig.cmake.in
    ${PROJECT_BINARY_DIR}/embersConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/embers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/embersConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/embersConfig.cmake ${PROJECT_BINARY_DIR}/embersConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/embers)

# The pkg-config file finds its prefix from its own place, so a staged install works too.
file(RELATIVE_PATH EMBERS_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
# What the library links, as pkg-config modules where Debian ships their .pc files. freeglut is a
# plain -lglut: its .pc sends static links after X libraries (Xxf86vm, Xrandr) that the shared
# libglut does not need and the project does not install.
set(embers_pc_modules "gl glu glx zlib libpng libjpeg libdeflate libb2")
set(embers_pc_libs "-lglut")
# A static archive's dependencies are its users' own link dependencies, with or without --static;
# a shared library would need them only for a static link.
get_target_property(embers_type embers TYPE)
if(embers_type STREQUAL "STATIC_LIBRARY")
    set(EMBERS_PC_REQUIRES "${embers_pc_modules}")
    set(EMBERS_PC_LIBS "${embers_pc_libs}")
else()
    set(EMBERS_PC_REQUIRES_PRIVATE "${embers_pc_modules}")
    set(EMBERS_PC_LIBS_PRIVATE "${embers_pc_libs}")
endif()
configure_file(cmake/embers.pc.in ${PROJECT_BINARY_DIR}/embers.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/embers.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
