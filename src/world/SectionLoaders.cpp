#include "world/SectionLoaders.h"

#include <map>

namespace {
std::map<std::string, TDVSectionLoader>& Loaders() {
    static std::map<std::string, TDVSectionLoader> loaders;
    return loaders;
}
} // namespace

void RegisterSectionLoader(const std::string& keyword, TDVSectionLoader loader) {
    Loaders()[keyword] = std::move(loader);
}

const TDVSectionLoader* FindSectionLoader(const std::string& keyword) {
    auto it = Loaders().find(keyword);
    return it == Loaders().end() ? nullptr : &it->second;
}
