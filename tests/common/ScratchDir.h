#pragma once
// A fresh folder below the system's temporary folder for one test, removed with everything in it
// when the object goes (also where the test took away permissions).

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet::test {

class ScratchDir {
public:
    explicit ScratchDir(std::string_view tag = "quillet") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder " + pattern);
        m_path = pattern;
    }
    ~ScratchDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The folder as a text ending in "/".
    std::string folder() const { return m_path.string() + "/"; }
    // A path inside the folder.
    std::string file(std::string_view relative) const { return (m_path / relative).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace quillet::test
