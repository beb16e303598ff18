// The resources themselves, in the library's read-only data. Adding one is one
// ZILVAR_RESOURCE line (type, id, file in resources/ or presets/, in quotes when its name has a
// space); the build rebuilds this file whenever one of those files changes.
#ifndef _WIN32

#include "platform/EmbeddedResource.h"

asm(R"(
    .macro ZILVAR_RESOURCE type:req, id:req, file:req
    .pushsection .rodata.zilvar_resource_data, "a", @progbits
    .balign 16
.Lzilvar_data_\@:
    .incbin "\file"
.Lzilvar_end_\@:
    .popsection
    .pushsection .rodata.zilvar_resource_types, "aMS", @progbits, 1
.Lzilvar_type_\@:
    .asciz "\type"
    .popsection
    .pushsection .data.rel.ro.zilvar_resource_table, "aw", @progbits
    .dc.a .Lzilvar_type_\@, \id, .Lzilvar_data_\@, .Lzilvar_end_\@ - .Lzilvar_data_\@
    .popsection
    .endm

    .pushsection .data.rel.ro.zilvar_resource_table, "aw", @progbits
    .balign 16
    .globl zilvarResourceTable
    .hidden zilvarResourceTable
    .type zilvarResourceTable, @object
zilvarResourceTable:
    .popsection

    ZILVAR_RESOURCE RAW, 101, wave101.raw
    ZILVAR_RESOURCE RAW, 102, wave102.raw
    ZILVAR_RESOURCE RAW, 103, wave103.raw
    ZILVAR_RESOURCE RAW, 104, wave104.raw
    ZILVAR_RESOURCE RAW, 105, wave105.raw
    ZILVAR_RESOURCE RAW, 106, wave106.raw
    ZILVAR_RESOURCE RAW, 107, wave107.raw
    ZILVAR_RESOURCE RAW, 108, wave108.raw
    ZILVAR_RESOURCE RAW, 109, wave109.raw
    ZILVAR_RESOURCE RAW, 110, wave110.raw
    ZILVAR_RESOURCE BITMAP, 111, bmp111.bmp
    ZILVAR_RESOURCE BITMAP, 112, bmp112.bmp
    ZILVAR_RESOURCE BITMAP, 113, bmp113.bmp
    ZILVAR_RESOURCE BITMAP, 114, bmp114.bmp
    ZILVAR_RESOURCE BITMAP, 115, bmp115.bmp
    ZILVAR_RESOURCE BITMAP, 116, bmp116.bmp
    ZILVAR_RESOURCE BITMAP, 117, bmp117.bmp
    ZILVAR_RESOURCE BITMAP, 118, bmp118.bmp
    ZILVAR_RESOURCE BITMAP, 119, bmp119.bmp
    ZILVAR_RESOURCE BITMAP, 120, bmp120.bmp
    ZILVAR_RESOURCE BITMAP, 121, bmp121.bmp
    ZILVAR_RESOURCE BITMAP, 122, bmp122.bmp
    ZILVAR_RESOURCE BITMAP, 123, bmp123.bmp
    ZILVAR_RESOURCE BITMAP, 124, bmp124.bmp
    ZILVAR_RESOURCE BITMAP, 125, bmp125.bmp
    ZILVAR_RESOURCE BANK, 126, "Zilvar Factory.fxb"

    .pushsection .data.rel.ro.zilvar_resource_table, "aw", @progbits
    .dc.a 0, 0, 0, 0
    .size zilvarResourceTable, . - zilvarResourceTable
    .popsection
    .purgem ZILVAR_RESOURCE
)");

#endif  // _WIN32
