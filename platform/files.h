// files.h -- what the host's own exit asks of the file layer (the files
// themselves are in host.h).
#pragma once

// Removes the temporary files of saves begun and not finished (host_exit:
// the records that would discard them are not destroyed by the exit).
void host_discard_unfinished_saves();
