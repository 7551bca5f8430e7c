# What the Windows programs carry and how they ship: the icon, drawn from the same cells as the
# desktop's, the version and the manifest in each program's resources; a portable ZIP and a
# 64-bit installer, made by
#   cpack --config CPackConfig.cmake        (from the build folder; Debian's nsis for the installer)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(data ${PROJECT_SOURCE_DIR}/data)
set(generated ${PROJECT_BINARY_DIR}/data)
set(icon ${generated}/noiselife.ico)
add_custom_command(OUTPUT ${icon} COMMAND Python3::Interpreter ${data}/icons/draw-icons.py --ico ${icon}
                   DEPENDS ${data}/icons/draw-icons.py ${PROJECT_SOURCE_DIR}/platform/icon_cells.h)

# The copyright line, as the Debian package's copyright file gives it.
file(STRINGS ${data}/copyright copyright REGEX "^Copyright ")
set(manifest ${data}/windows/noiselife.manifest)
configure_file(${data}/windows/noiselife.rc.in ${generated}/noiselife.rc @ONLY)
set_source_files_properties(${generated}/noiselife.rc PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
foreach(program noiselife noiselifew noiselife_screen_saver)
  target_sources(${program} PRIVATE ${generated}/noiselife.rc)
endforeach()

# The keys and options for whoever unpacks the ZIP, and the copyright note, with the line
# ends Notepad has always shown.
configure_file(${data}/windows/README.txt ${generated}/README.txt NEWLINE_STYLE CRLF)
configure_file(${data}/copyright ${generated}/copyright.txt NEWLINE_STYLE CRLF)

install(TARGETS noiselife noiselifew noiselife_screen_saver RUNTIME DESTINATION .)
install(FILES ${generated}/README.txt ${generated}/copyright.txt DESTINATION .)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME noiselife-${PROJECT_VERSION}-windows-x64)
# The installer comes from a script of the project's own (data/windows/NSIS.template.in): a
# 64-bit one, per machine, with one Start menu entry, in place of CPack's 32-bit default.
set(CPACK_MODULE_PATH ${data}/windows)
set(CPACK_NSIS_DISPLAY_NAME "Noise Life")
set(CPACK_NSIS_MUI_ICON ${icon})
# CPack fills the template in from its own settings, which are the CPACK_ ones.
set(CPACK_NOISELIFE_COPYRIGHT "${copyright}")
include(CPack)
