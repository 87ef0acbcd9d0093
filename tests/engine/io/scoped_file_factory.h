#pragma once

// Puts a file factory under the process's file list for the life of a scope, so a test can make
// real tables on files of its own kind (failing, counting), and gives the previous one back.

#include <memory>
#include <utility>

#include "engine/io/file_list.h"

namespace koralind::engine::test {

class ScopedFileFactory {
public:
    explicit ScopedFileFactory(TFileList::FileFactory factory)
        : previous_(ProcessFileList().SetFileFactory(std::move(factory))) {}
    ~ScopedFileFactory() { ProcessFileList().SetFileFactory(std::move(previous_)); }
    ScopedFileFactory(const ScopedFileFactory&) = delete;
    ScopedFileFactory& operator=(const ScopedFileFactory&) = delete;

private:
    TFileList::FileFactory previous_;
};

}  // namespace koralind::engine::test
