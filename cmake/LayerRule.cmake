# The layer rule (docs/ARCHITECTURE.md, Layers): src/platform, src/core and
# the test areas of them build without widgets. Linking no widget module
# keeps <QWidget> off their include path, but Qt's include root is on it for
# every module, where <QtWidgets/QWidget> would still be found. So a folder
# searched before the root holds a stand-in for every header of the widget
# modules, under both spellings, that fails the build with the rule.

set(BREVANT_WIDGET_MODULES QtWidgets QtOpenGLWidgets QtCharts QtSvgWidgets QtPrintSupport QtMultimediaWidgets)
set(BREVANT_NO_WIDGETS_DIR "${PROJECT_BINARY_DIR}/layer-rule/no-widgets")

function(brevant_write_widget_guard)
  get_target_property(core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER core_dirs INCLUDE REGEX "/QtCore$")
  list(GET core_dirs 0 core_dir)
  get_filename_component(qt_root "${core_dir}" DIRECTORY)
  set(stamp "${BREVANT_NO_WIDGETS_DIR}/.written-for-${Qt6_VERSION}")
  if(EXISTS "${stamp}")
    return()
  endif()
  file(REMOVE_RECURSE "${BREVANT_NO_WIDGETS_DIR}")
  set(stub "${BREVANT_NO_WIDGETS_DIR}/.widget-header")
  file(WRITE "${stub}" "#error \"a widget header in a layer without widgets: src/platform, src/core and \
their test areas build on Qt Core and Gui only (docs/ARCHITECTURE.md, Layers)\"\n")
  # The modules a core file may use: a plain name one of them has too stays reachable.
  file(GLOB modules LIST_DIRECTORIES true RELATIVE "${qt_root}" "${qt_root}/Qt*")
  list(REMOVE_ITEM modules ${BREVANT_WIDGET_MODULES})
  foreach(module IN LISTS BREVANT_WIDGET_MODULES)
    file(GLOB headers LIST_DIRECTORIES false RELATIVE "${qt_root}/${module}" "${qt_root}/${module}/*")
    file(MAKE_DIRECTORY "${BREVANT_NO_WIDGETS_DIR}/${module}")
    foreach(header IN LISTS headers)
      file(CREATE_LINK "${stub}" "${BREVANT_NO_WIDGETS_DIR}/${module}/${header}" SYMBOLIC)
      # (<QtWidgets>, the module's own header, has the name of a folder here.)
      list(FIND BREVANT_WIDGET_MODULES "${header}" is_module)
      set(shared FALSE)
      if(NOT is_module EQUAL -1)
        set(shared TRUE)
      endif()
      foreach(other IN LISTS modules)
        if(EXISTS "${qt_root}/${other}/${header}")
          set(shared TRUE)
          break()
        endif()
      endforeach()
      if(NOT shared)
        file(CREATE_LINK "${stub}" "${BREVANT_NO_WIDGETS_DIR}/${header}" SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  file(TOUCH "${stamp}")
endfunction()
brevant_write_widget_guard()

# brevant_forbid_widgets(<target>...): a widget header in a source of these
# targets fails their build.
function(brevant_forbid_widgets)
  foreach(target IN LISTS ARGN)
    target_include_directories(${target} BEFORE PRIVATE "${BREVANT_NO_WIDGETS_DIR}")
  endforeach()
endfunction()
