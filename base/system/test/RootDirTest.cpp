/*
 * Checks that rootPath puts KxRootDir in front of absolute paths and leaves relative and empty
 * paths alone. The variable changes between rows, so a value cached on the first call would fail
 * later ones.
 */
#include "tarvel/system/RootDir.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

using tarvel::system::rootPath;

TEST(RootPath, PrefixesAbsolutePathsWithKxRootDirReadOnEveryCall)
{
    struct Row
    {
        std::optional<std::string> root;
        std::string path;
        std::string expected;
    };
    // An empty root behaves like an unset one.
    const Row rows[] = {
        {std::nullopt, "/sys/class/gpio/export", "/sys/class/gpio/export"},
        {"", "/sys/class/gpio/export", "/sys/class/gpio/export"},
        {"/tmp/sandbox", "/sys/class/gpio/export", "/tmp/sandbox/sys/class/gpio/export"},
        {"/tmp/other", "/opt/velmora/etc/x.json", "/tmp/other/opt/velmora/etc/x.json"},
        {"/tmp/sandbox", "/", "/tmp/sandbox/"},
        {"/tmp/sandbox", "logs", "logs"},
        {"/tmp/sandbox", "", ""},
    };
    const char* saved = std::getenv("KxRootDir");
    // The text is copied because a later setenv may invalidate the pointer from getenv.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const Row& row : rows) {
        SCOPED_TRACE("root " + row.root.value_or("<unset>") + ", path '" + row.path + "'");
        if (row.root) {
            ::setenv("KxRootDir", row.root->c_str(), 1);
        } else {
            ::unsetenv("KxRootDir");
        }
        // A failed EXPECT does not leave the function, so the restore below still runs.
        EXPECT_EQ(rootPath(row.path), row.expected);
    }
    if (previous) {
        ::setenv("KxRootDir", previous->c_str(), 1);
    } else {
        ::unsetenv("KxRootDir");
    }
}
