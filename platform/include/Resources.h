// The resources an executable carries. On this system they are a table linked into the
// executable: it defines be_executable_resources(); without one the table is empty.
// Resources are read-only; writing them and resource files on disk are not supported.
#ifndef QUORELL_PLATFORM_RESOURCES_H
#define QUORELL_PLATFORM_RESOURCES_H

#include "SupportDefs.h"

struct BResourceItem {
    type_code type;
    int32 id;
    const char* name;
    const void* data;
    size_t size;
};

// Defined by the executable (the layer has a weak, empty default).
const BResourceItem* be_executable_resources(size_t* count);

class BResources {
public:
    BResources(const BResourceItem* items, size_t count) : fItems(items), fCount(count) {}

    const void* LoadResource(type_code type, int32 id, size_t* outSize) const;
    const void* LoadResource(type_code type, const char* name, size_t* outSize) const;
    bool HasResource(type_code type, int32 id) const;
    int32 CountResources() const { return static_cast<int32>(fCount); }

private:
    // Constant after construction: any thread may read.
    const BResourceItem* fItems;
    size_t fCount;
};

#endif
