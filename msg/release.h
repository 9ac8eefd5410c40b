// The release of this build: the project's version and the commit it was built from.
#pragma once

// "1.0".
const char* VersionText();
// "1.0 (commit 3f2a9c1d2e4b)": the version and the commit, for the error log and --version.
const char* ReleaseText();
