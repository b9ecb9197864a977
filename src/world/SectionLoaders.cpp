/*
 * Holds one static table from section keyword to reader function; keywords are stored and searched
 * exactly as given, and the pointer FindSectionLoader returns leads into the table, so a later
 * registration of that keyword replaces the reader behind it.
 */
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

std::vector<std::string> SectionLoaderKeywords() {
    std::vector<std::string> keywords;
    for (const auto& [keyword, loader] : Loaders()) keywords.push_back(keyword);
    return keywords;
}
