// The release of this build, from the header the build writes.
#include "msg/release.h"

#include "release_info.h"

const char* VersionText() { return GEMELLIX_VERSION; }

const char* ReleaseText() { return GEMELLIX_VERSION " (commit " GEMELLIX_COMMIT ")"; }
