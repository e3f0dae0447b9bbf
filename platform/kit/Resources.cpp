/*
 * Looks resources up by scanning a table of items from the front, matching type plus either id or
 * name, so the first of any duplicates wins.
 */
#include "Resources.h"

#include <cstring>

// The default table of an executable that links in none.
__attribute__((weak)) const BResourceItem* be_executable_resources(size_t* count) {
    if (count) *count = 0;
    return nullptr;
}

// On a miss outSize stays untouched, so callers must check the returned pointer before using the
// size.
const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize) const {
    for (size_t i = 0; i < fCount; ++i) {
        if (fItems[i].type == type && fItems[i].id == id) {
            if (outSize) *outSize = fItems[i].size;
            return fItems[i].data;
        }
    }
    return nullptr;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize) const {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < fCount; ++i) {
        // Unnamed items are skipped before strcmp, which must not get null.
        if (fItems[i].type == type && fItems[i].name && std::strcmp(fItems[i].name, name) == 0) {
            if (outSize) *outSize = fItems[i].size;
            return fItems[i].data;
        }
    }
    return nullptr;
}

// An item with null data counts as absent.
bool BResources::HasResource(type_code type, int32 id) const {
    return LoadResource(type, id, nullptr) != nullptr;
}
