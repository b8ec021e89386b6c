# Install rules: the three libraries, the public headers (folder structure kept, so the framework's
# own include paths work for consumers), an exported CMake package and two pkg-config files.
include(CMakePackageConfigHelpers)

install(TARGETS embers_resources embers_images embers EXPORT embersTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(embers_installed_programs embers-inspect embers-make-rar)
install(TARGETS ${embers_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What the install copies, as one target to build: cmake --install builds nothing, so a build tree
# that built only some targets (scripts/run-demo builds the demo) builds this one too, and any
# build tree either README command leaves installs.
add_custom_target(embers-installable)
add_dependencies(embers-installable embers_resources embers_images embers
                 ${embers_installed_programs})

# What a user of the documented API includes; the decoders' and the RAR reader's internals stay
# in the tree. A public header includes only public ones, which the consumer example checks by
# compiling every installed header.
set(embers_public_headers
    embers/Assets.h
    embers/Bytes.h
    embers/Error.h
    embers/Image.h
    embers/ImageUpload.h
    gl/BufferObject.h
    gl/Extensions.h
    gl/GlEntryPointList.h
    gl/GlEntryPoints.h
    gl/GlUtils.h
    gl/Matrix4.h
    gl/ShaderProgram.h
    math/Camera.h
    math/Matrix3.h
    math/Plane.h
    math/Quaternion.h
    math/SinglePrecision.h
    math/Transform.h
    math/Vector2.h
    math/Vector3.h
    math/Vector4.h
    resources/ByteSource.h
    resources/Errors.h
    resources/FileData.h
    resources/FileSystem.h
    resources/Folder.h
    resources/NameSlots.h
    resources/Paths.h
    resources/RarFileSystem.h
    resources/Resources.h
    resources/ZipFileSystem.h
    resources/rar/RarDecoder.h
    textures/BmpLoader.h
    textures/DdsLoader.h
    textures/KtxLoader.h
    textures/JpegLoader.h
    textures/PngLoader.h
    textures/Texture.h
    textures/TextureLoaderRegistry.h
    textures/TextureUploader.h
    textures/TgaLoader.h
    textures/gl/NormalMaps.h
    textures/gl/Screenshot.h
    textures/gl/TextureCreation.h)
foreach(header IN LISTS embers_public_headers)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/embers/${folder})
endforeach()

install(EXPORT embersTargets NAMESPACE embers::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/embers)

configure_package_config_file(cmake/embersConfig.cmake.in
    ${PROJECT_BINARY_DIR}/embersConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/embers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/embersConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/embersConfig.cmake ${PROJECT_BINARY_DIR}/embersConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/embers)

# The pkg-config files find their prefix from their own place, so a staged install works too.
file(RELATIVE_PATH EMBERS_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)

# embers_pc_file(NAME DESCRIPTION LIBS MODULES OTHER_LIBS): NAME.pc for the libraries LIBS (link
# flags, the first one's users first), which link the pkg-config MODULES and the plain OTHER_LIBS.
# A static archive's dependencies are its users' own link dependencies, with or without --static;
# a shared library would need them only for a static link.
function(embers_pc_file name description libs modules other_libs)
    set(EMBERS_PC_NAME ${name})
    set(EMBERS_PC_DESCRIPTION ${description})
    set(EMBERS_PC_OWN_LIBS ${libs})
    get_target_property(embers_type embers TYPE)
    if(embers_type STREQUAL "STATIC_LIBRARY")
        set(EMBERS_PC_REQUIRES "${modules}")
        set(EMBERS_PC_LIBS "${other_libs}")
    else()
        set(EMBERS_PC_REQUIRES_PRIVATE "${modules}")
        set(EMBERS_PC_LIBS_PRIVATE "${other_libs}")
    endif()
    configure_file(cmake/embers.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# What the libraries link, as pkg-config modules where Debian ships their .pc files.
set(embers_images_pc_modules "zlib libpng libjpeg libdeflate libb2 libzstd libsodium")
embers_pc_file(embers-images "Image decoders and resource lookup of the embers framework, no GL"
    "-lembers_images -lembers_resources" "${embers_images_pc_modules}" "")
# freeglut is a plain -lglut: its .pc sends static links after X libraries (Xxf86vm, Xrandr) that
# the shared libglut does not need and the project does not install.
embers_pc_file(embers
    "Small OpenGL framework: extension loader, shaders, math, camera, image loaders, resources"
    "-lembers -lembers_images -lembers_resources"
    "gl glu glx ${embers_images_pc_modules}" "-lglut")
