#include "discover/project_root.h"

#include <system_error>

namespace vestigo {

std::optional<std::filesystem::path> find_project_root(const std::filesystem::path& folder) {
    std::filesystem::path at = folder;
    for (;;) {
        for (std::string_view marker : PROJECT_MARKERS) {
            std::error_code ec;
            // A link counts as present whatever it points to: it was put there to say so.
            if (std::filesystem::exists(std::filesystem::symlink_status(at / marker, ec))) return at;
        }
        std::filesystem::path parent = at.parent_path();
        if (parent.empty() || parent == at) return std::nullopt;
        at = std::move(parent);
    }
}

}  // namespace vestigo
