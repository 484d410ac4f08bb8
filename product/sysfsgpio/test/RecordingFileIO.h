#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sysfs/IFileIO.h"

namespace sysfs::test {

/// Files as a map of texts; records every write in order. A path is
/// accessible when it is in `accessible`; writes fail for paths in
/// `failingWrites`; reads fail for paths without content.
class RecordingFileIO : public IFileIO
{
public:
    bool fileExists(const std::string& path) override { return accessible.count(path) != 0; }
    bool fileIsAccessable(const std::string& path) override
    {
        ++accessChecks;
        return fileExists(path);
    }
    bool writeToFile(const std::string& path, const std::string& text) override
    {
        writes.emplace_back(path, text);
        if (failingWrites.count(path) != 0) {
            return false;
        }
        contents[path] = text;
        if (path == unexportPath) {
            // As in sysfs: unexporting removes the pin's folder.
            accessible.erase(valuePathAfterUnexport);
        }
        return true;
    }
    bool readFromFile(const std::string& path, std::string& text) override
    {
        auto it = contents.find(path);
        if (it == contents.end()) {
            return false;
        }
        text = it->second;
        return true;
    }

    std::set<std::string> accessible;
    std::set<std::string> failingWrites;
    std::map<std::string, std::string> contents;
    std::vector<std::pair<std::string, std::string>> writes;
    int accessChecks = 0;
    std::string unexportPath;
    std::string valuePathAfterUnexport;
};

} // namespace sysfs::test
