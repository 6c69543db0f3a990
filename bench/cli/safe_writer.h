/*
** Replacing a file the user keeps (an edited panel.cfg, the module installed in the
** simulator's Gauges folder) so that nothing is lost: the original kept beside it, a
** lock other programs see, no link parted from its other names unasked, and no copy
** left by a run that ends before the new file is in.
*/
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace bench {

/* The file a write replaces: where it is, what messages call it, the most it holds. */
struct EditedFile {
  std::string path;
  std::string what; /* "panel.cfg", "module" */
  size_t limit = 0;
};

/* How far a write has come, for a test's hook. */
enum class EditStep {
  checked,          /* locked, and found holding the original; nothing written yet */
  original_kept,    /* the copy of the original written */
  new_file_written, /* the new file beside the old, about to go in */
};

/* Empty when `path` is its file's only name; else why replacing it would part it
   from its other names, as a sentence about `what`: a symbolic link (naming the
   file it points to: edit that one), or a file with other hard links (naming one
   found in the simulator's folder). */
std::string link_problem(const std::string& path, const std::string& what);

/* Writes `edited` over `file.path`: checks the file still holds `original`, keeps it
   as PATH.orig (or .orig1, .orig2, ... never over an earlier copy), then writes a new
   file with the old one's mode and owner and puts it in place. The file is locked from
   the first check to the end, with flock and a POSIX record lock (what lockf and fcntl
   take), so that another writer holding either is an error naming it where the system
   says who. Once the new file is in, what it replaced is checked once more; a write
   that slipped in is put back and the edit fails with exit status 1. A file without
   write access, a symbolic link or a file with other hard links is an error unless
   `force` (a link is then replaced by a file of its own; what it pointed to stays as
   it was). SIGTERM, SIGINT, SIGHUP and SIGQUIT are held from the copy until the new
   file is in: one that comes before ends the run with nothing written (no copy
   either), one that comes after ends it once the edit is whole. On Windows there
   is no lock, and Ctrl+C is ignored from the copy until the new file is in. Returns the copy's
   name; throws BenchError (exit status 2 but as said) and leaves no copy nor
   anything else written when a step fails. `meanwhile`, for tests, runs at each step. */
std::string write_edited_file(const EditedFile& file, const std::string& original, const std::string& edited,
                              bool force = false, const std::function<void(EditStep)>& meanwhile = {});

/* Creates `path` holding `bytes` where nothing stands: written beside it, then put in
   under its name only if that is still free, with the same signals held, so that no
   half file ever stands there. Throws BenchError (exit status 2) naming `what`. */
void write_file_where_none_is(const std::string& path, const std::string& what, const std::string& bytes);

}  // namespace bench
