// temp_dir.h: the fixture of the tool tests that use files: a fresh directory under the system's
// temporary directory, removed with the fixture (the Folder of folder.h under its older name).
#ifndef VESKAR_TESTS_TOOLS_TEMP_DIR_H
#define VESKAR_TESTS_TOOLS_TEMP_DIR_H

#include "folder.h"

namespace tools_test {

using TempDir = Folder;

}  // namespace tools_test

#endif  // VESKAR_TESTS_TOOLS_TEMP_DIR_H
