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
    # The same bitmaps drawn at 1.5 and at 2 times the density.
    ZILVAR_RESOURCE BITMAP, 211, bmp211.bmp
    ZILVAR_RESOURCE BITMAP, 212, bmp212.bmp
    ZILVAR_RESOURCE BITMAP, 213, bmp213.bmp
    ZILVAR_RESOURCE BITMAP, 214, bmp214.bmp
    ZILVAR_RESOURCE BITMAP, 215, bmp215.bmp
    ZILVAR_RESOURCE BITMAP, 216, bmp216.bmp
    ZILVAR_RESOURCE BITMAP, 217, bmp217.bmp
    ZILVAR_RESOURCE BITMAP, 218, bmp218.bmp
    ZILVAR_RESOURCE BITMAP, 219, bmp219.bmp
    ZILVAR_RESOURCE BITMAP, 220, bmp220.bmp
    ZILVAR_RESOURCE BITMAP, 221, bmp221.bmp
    ZILVAR_RESOURCE BITMAP, 222, bmp222.bmp
    ZILVAR_RESOURCE BITMAP, 223, bmp223.bmp
    ZILVAR_RESOURCE BITMAP, 224, bmp224.bmp
    ZILVAR_RESOURCE BITMAP, 225, bmp225.bmp
    ZILVAR_RESOURCE BITMAP, 311, bmp311.bmp
    ZILVAR_RESOURCE BITMAP, 312, bmp312.bmp
    ZILVAR_RESOURCE BITMAP, 313, bmp313.bmp
    ZILVAR_RESOURCE BITMAP, 314, bmp314.bmp
    ZILVAR_RESOURCE BITMAP, 315, bmp315.bmp
    ZILVAR_RESOURCE BITMAP, 316, bmp316.bmp
    ZILVAR_RESOURCE BITMAP, 317, bmp317.bmp
    ZILVAR_RESOURCE BITMAP, 318, bmp318.bmp
    ZILVAR_RESOURCE BITMAP, 319, bmp319.bmp
    ZILVAR_RESOURCE BITMAP, 320, bmp320.bmp
    ZILVAR_RESOURCE BITMAP, 321, bmp321.bmp
    ZILVAR_RESOURCE BITMAP, 322, bmp322.bmp
    ZILVAR_RESOURCE BITMAP, 323, bmp323.bmp
    ZILVAR_RESOURCE BITMAP, 324, bmp324.bmp
    ZILVAR_RESOURCE BITMAP, 325, bmp325.bmp
    ZILVAR_RESOURCE BANK, 126, "Zilvar Factory.fxb"

    .pushsection .data.rel.ro.zilvar_resource_table, "aw", @progbits
    .dc.a 0, 0, 0, 0
    .size zilvarResourceTable, . - zilvarResourceTable
    .popsection
    .purgem ZILVAR_RESOURCE
)");

#endif  // _WIN32
