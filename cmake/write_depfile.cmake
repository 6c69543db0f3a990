# For the scripts of morvaltine_generate: morvaltine_write_depfile(FILE TARGET INPUT...)
# writes a make-style depfile saying that TARGET was made from the INPUTs, so the build
# runs the script again when one of them changes.
function(morvaltine_write_depfile file target)
  string(REPLACE " " "\\ " line "${target}:")
  foreach(path IN LISTS ARGN)
    string(REPLACE " " "\\ " path "${path}")
    string(APPEND line " ${path}")
  endforeach()
  file(WRITE ${file} "${line}\n")
endfunction()
