// files.h -- what the host's own exit asks of the file layer (the files
// themselves are in host.h).
#pragma once

// Removes the temporary files of saves begun and not finished (host_exit:
// the records that would discard them are not destroyed by the exit).
void host_discard_unfinished_saves();

#include <string>

struct HostSaveFile;
// host_save_begin on a host path, for a file the layer makes anew each time
// (a capture): a link at the path is replaced, never written through.
bool host_save_begin_at(const std::string& host_path, HostSaveFile& save);
