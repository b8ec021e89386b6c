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
configure_file(cmake/embers.pc.in ${PROJECT_BINARY_DIR}/embers.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/embers.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
