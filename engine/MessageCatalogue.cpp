/*
 * Finds the code of a log message by matching its text against a table of patterns, and serves the
 * table that describes the codes. Compile cuts each pattern into pieces, and the Index, built at
 * the first lookup, files patterns without placeholders by their whole text and the others by the
 * bytes they can begin with. MessageCode tries the first group, then runs MatchFrom over one
 * bucket of the second, and takes a row only when its severity set holds the message's severity. A
 * message with a known hint skips the matching. The tables are constants and the Index stays
 * unchanged once built, so lookups share it.
 */
#include "engine/MessageCatalogue.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace quillet {

namespace {

// Severity sets of a template.
constexpr uint8_t E = 1u << SevError, W = 1u << SevWarning, N = 1u << SevNotice, I = 1u << SevInfo;

// Sections: "PNG" is the PNG standard, third edition (W3C, 2025); "PNG extensions" the
// registry of its extension chunks (oFFs, pCAL, sCAL, sTER, gIF*, dSIG, fRAc); RFC 1950 is the
// zlib format, RFC 1951 DEFLATE; ICC.1 the ICC profile format; Exif the TIFF structure that
// eXIf holds.
constexpr MessageEntry kEntries[] = {
    // The walk over the chunks.
    {"chunk-heading", "The heading of a chunk's messages, with the chunk's number in the file.", ""},
    {"chunk-type-line", "The chunk's type (bytes that are not letters or digits in hex) and its declared data length.", "PNG 5.3"},
    {"chunk-properties", "What the case of the type's letters says: critical or ancillary, public or private, safe or unsafe to copy.", "PNG 5.4"},
    {"chunk-contents", "What a chunk of this type holds.", "PNG 11"},
    {"crc-ok", "The chunk's CRC matches the one computed over its type and data.", "PNG 5.5"},
    {"crc-mismatch", "The CRC stored after the chunk's data differs from the one computed over its type and data.", "PNG 5.5"},
    {"premature-end", "The file ends inside the chunk, or reading it failed.", "PNG 5.3"},
    {"serious-io-error", "The file could not be read at the start of a chunk.", ""},
    {"end-of-file", "The file ends here, after its last chunk.", ""},
    {"data-after-iend", "Bytes follow the IEND chunk, which must be the last in the file.", "PNG 5.6"},
    {"missing-iend", "The file ends without an IEND chunk.", "PNG 5.6"},
    {"reserved-bit-set", "The third letter of the chunk type is lower case: the reserved bit, which must be 0, is 1.", "PNG 5.4"},
    {"chunk-length-exceeds-file", "The declared data length runs past the end of the file.", "PNG 5.3"},
    {"chunk-length-too-large", "The declared data length has bit 31 set; lengths are limited to 2^31-1.", "PNG 5.3"},
    {"illegal-chunk-name", "The chunk type holds bytes that are not ASCII letters.", "PNG 5.4"},
    {"unknown-critical-chunk", "A critical chunk of a type this check does not know: a decoder must not display the image.", "PNG 5.4"},
    {"unknown-ancillary-chunk", "An ancillary chunk of a type this check does not know (the PNG Third Edition mode knows more types).", "PNG 5.4"},
    {"critical-chunk-safe-to-copy", "A critical chunk with the safe-to-copy bit set, which only ancillary chunks may have.", "PNG 5.4"},
    {"misspelled-chunk-name", "The chunk type differs from a known public type only in the case of its letters.", "PNG 5.4"},
    {"chunk-repeated", "A chunk of a type that may appear only once appears again.", "PNG 5.6"},
    {"chunk-must-be-before", "A chunk comes after a chunk it must precede.", "PNG 5.6"},
    {"chunk-must-be-after", "A chunk comes before a chunk it must follow.", "PNG 5.6"},
    {"chunk-between-idat-chunks", "A chunk stands between IDAT chunks, where it is not allowed.", "PNG 5.6"},
    {"chunk-wrong-color-type", "A chunk that the image's color type does not allow.", "PNG 5.6"},
    {"wrong-chunk-length", "The chunk's data length differs from the one its type (and the image's color type) requires.", "PNG 11"},
    {"chunk-output-cut", "The chunk's messages passed the memory limit of one chunk; the rest were left out.", ""},
    {"text-echo-cut", "The lines of a text passed the memory limit of one chunk; the rest are not shown, but the text is checked to its end.", ""},
    {"missing-ihdr", "The file does not begin with an IHDR chunk, so the image cannot be judged.", "PNG 5.6"},

    // IHDR.
    {"ihdr-not-first", "The IHDR chunk is not the first chunk in the file.", "PNG 5.6"},
    {"ihdr-dimensions", "The image's width, height and bit depth.", "PNG 11.2.1"},
    {"ihdr-color-type", "The image's color type and the bytes a pixel takes.", "PNG 11.2.1"},
    {"illegal-width", "The image width is 0 or more than 2^31-1.", "PNG 11.2.1"},
    {"illegal-height", "The image height is 0 or more than 2^31-1.", "PNG 11.2.1"},
    {"large-width", "The image width is 65536 or more, which some decoders cannot handle.", ""},
    {"large-height", "The image height is 65536 or more, which some decoders cannot handle.", ""},
    {"illegal-bit-depth", "A bit depth that is not 1, 2, 4, 8 or 16.", "PNG 11.2.1"},
    {"unknown-color-type", "A color type that is not 0, 2, 3, 4 or 6.", "PNG 11.2.1"},
    {"illegal-color-type-bit-depth", "A bit depth the color type does not allow.", "PNG 11.2.1"},
    {"compression-method", "Compression method 0: deflate with a window of at most 32 KiB.", "PNG 10.1"},
    {"unknown-compression-method", "A compression method other than 0 (deflate).", "PNG 10.1"},
    {"filter-method", "Filter method 0: adaptive filtering with five filter types.", "PNG 9.1"},
    {"unknown-filter-method", "A filter method other than 0.", "PNG 9.1"},
    {"interlace-method", "The interlace method: 0 (none) or 1 (Adam7).", "PNG 8.1"},
    {"unknown-interlace-method", "An interlace method other than 0 or 1.", "PNG 8.1"},
    {"row-size-large", "A row (of a pass) takes 65536 bytes or more, which some decoders cannot handle.", ""},
    {"row-size-overflow", "A row (of a pass) takes 2^31 bytes or more.", "PNG 7.2"},
    {"ihdr-pass", "The size of an Adam7 pass and the bytes its rows take.", "PNG 8.1"},
    {"ihdr-empty-passes", "One or more Adam7 passes hold no pixels, which buggy decoders may not expect.", "PNG 8.1"},
    {"ihdr-row-bytes", "The bytes one row of the image takes, its filter type byte included.", "PNG 7.2"},
    {"ihdr-row-bytes-note", "Notes that the row sizes count the filter type byte.", "PNG 7.2"},
    {"ihdr-image-size", "The size of the image data once decompressed (and once defiltered and deinterlaced).", "PNG 7.2"},

    // PLTE.
    {"plte-colors", "The number of palette entries.", "PNG 11.2.2"},
    {"plte-length-not-multiple-of-3", "The palette's length is not a multiple of 3.", "PNG 11.2.2"},
    {"plte-empty", "The palette has no entry.", "PNG 11.2.2"},
    {"plte-one-entry", "The palette has a single entry.", ""},
    {"plte-too-many-entries", "The palette has more than 256 entries.", "PNG 11.2.2"},
    {"plte-too-many-for-bit-depth", "The palette has more entries than the bit depth can index.", "PNG 11.2.2"},
    {"missing-plte", "A color-mapped image without a PLTE chunk before its image data.", "PNG 11.2.2"},
    {"palette-index-out-of-range", "Pixels of a color-mapped image index beyond the palette; the first is given with its row and column.", "PNG 11.2.2"},

    // IDAT and the image data.
    {"idat-not-consecutive", "IDAT chunks are separated by other chunks; they must follow each other.", "PNG 5.6"},
    {"idat-zero-length", "An IDAT chunk without data, which buggy decoders may not expect.", ""},
    {"missing-idat", "The file has no IDAT chunk: no image data.", "PNG 5.6"},
    {"idat-count", "The number of IDAT chunks in the file.", ""},
    {"idat-overhead", "The bytes the chunk headers and CRCs of many IDAT chunks add.", ""},
    {"idat-too-many", "So many IDAT chunks that their headers waste much space.", ""},
    {"idat-hint-reduce", "Fewer IDAT chunks would save space.", ""},
    {"idat-hint-last-chunk", "The decompression results are given on the last IDAT chunk.", ""},
    {"missing-gama", "No gAMA chunk (nor a chunk that takes its place) before the image data.", "PNG 11.3.2.2"},
    {"image-data-too-short", "The image data decompresses to fewer bytes than the image needs.", "PNG 7.2"},
    {"image-data-too-long", "The image data decompresses to more bytes than the image needs.", "PNG 7.2"},
    {"missing-compressed-data", "The compressed stream holds nothing after its zlib header.", "RFC 1950 2.2"},
    {"filter-statistics", "How often each filter type is used in the image's rows.", "PNG 9.2"},
    {"illegal-filter-type", "Rows begin with a filter type byte above 4.", "PNG 9.2"},
    {"frame-too-large", "An animation frame too large for its image data to be analysed.", ""},

    // zlib streams (IDAT, zTXt, iTXt, iCCP, fdAT).
    {"zlib-header", "The zlib header's two bytes, CMF and FLG.", "RFC 1950 2.2"},
    {"missing-zlib-header", "The compressed data is too short to hold the zlib header.", "RFC 1950 2.2"},
    {"zlib-header-check", "CMF and FLG, read as a 16-bit number, are not a multiple of 31.", "RFC 1950 2.2"},
    {"zlib-compression-method", "The zlib compression method is not 8 (deflate).", "RFC 1950 2.2"},
    {"zlib-window-size", "The sliding window size the zlib header declares.", "RFC 1950 2.2"},
    {"zlib-window-too-large", "The zlib header declares a window larger than 32 KiB.", "RFC 1950 2.2"},
    {"zlib-window-hint", "A 32 KiB window could compress better than the declared one.", ""},
    {"zlib-compression-level", "The compression level the zlib header declares.", "RFC 1950 2.2"},
    {"zlib-preset-dictionary", "The zlib header asks for a preset dictionary, which PNG does not allow.", "PNG 10.1"},
    {"compressed-data-too-short", "Too few bytes are left for a compressed stream and its Adler-32.", "RFC 1950 2.2"},
    {"inflate-ok", "The compressed data decompressed without an error.", "RFC 1951"},
    {"inflate-error", "The compressed data is not valid DEFLATE data; the number is the decoder's error code.", "RFC 1951 3.2"},
    {"inflate-data-left", "Bytes of the chunk are left after the end of the compressed data.", "RFC 1950 2.2"},
    {"inflate-unfinished", "The compressed data ends before its last block does.", "RFC 1951 3.2"},
    {"inflate-size", "The number of bytes the data decompresses to.", ""},
    {"decompression-limit", "The data decompresses to more than this check examines.", ""},
    {"adler32-ok", "The Adler-32 checksum after the compressed data matches the decompressed data.", "RFC 1950 2.2"},
    {"adler32-mismatch", "The Adler-32 checksum after the compressed data differs from the one of the decompressed data.", "RFC 1950 2.2"},
    {"adler32-missing", "The Adler-32 checksum after the compressed data is missing or incomplete.", "RFC 1950 2.2"},

    // gAMA, sBIT, cHRM.
    {"gama-value", "The image gamma.", "PNG 11.3.2.2"},
    {"gama-hint", "Notes the gamma values that are usual.", ""},
    {"gama-unreasonable", "A gamma value far from the usual ones.", ""},
    {"gama-wrong", "A gamma value that is most probably wrong (zero or absurdly large).", "PNG 11.3.2.2"},
    {"sbit-value", "The significant bits of one channel.", "PNG 11.3.2.4"},
    {"value-zero", "A value that must be greater than 0 is 0.", "PNG 11.3.2.4"},
    {"sbit-exceeds-8", "Significant bits above 8 for a color-mapped image.", "PNG 11.3.2.4"},
    {"sbit-exceeds-bit-depth", "Significant bits above the image's bit depth.", "PNG 11.3.2.4"},
    {"chrm-value", "One of the chromaticities of the white point and the primaries.", "PNG 11.3.2.1"},
    {"chrm-value-unusual", "A chromaticity far from the usual ones.", ""},
    {"chrm-value-out-of-range", "A chromaticity outside 0.0 to 0.8.", "PNG 11.3.2.1"},
    {"chrm-sum-too-large", "A chromaticity whose x + y is not below 1.0.", "PNG 11.3.2.1"},
    {"chrm-negative", "A negative chromaticity, which only a draft of the next edition allows.", "PNG draft: cHRM"},
    {"chrm-unusual-ratio", "The primaries' Y values stand in an unusual ratio.", ""},

    // sRGB, iCCP, cICP, mDCV, cLLI and which one wins.
    {"outdated-chunk-name", "A chunk type of a draft (mDCv, cLLi) in place of the registered one.", "PNG 11.3.2"},
    {"color-chunk-overridden", "An earlier color space chunk takes precedence over this one.", "PNG 11.3.2"},
    {"color-chunk-precedence", "This chunk takes precedence over earlier color space chunks.", "PNG 11.3.2"},
    {"gama-srgb-mismatch", "The gAMA value differs from the one the sRGB chunk implies.", "PNG 11.3.2.5"},
    {"chrm-srgb-mismatch", "The cHRM values differ from the ones the sRGB chunk implies.", "PNG 11.3.2.5"},
    {"iccp-with-srgb", "Both iCCP and sRGB chunks; a file should have only one of them.", "PNG 11.3.2.5"},
    {"mdcv-without-cicp", "An mDCV chunk without a cICP chunk.", "PNG 11.3.2.7"},
    {"srgb-intent", "The sRGB rendering intent.", "PNG 11.3.2.5"},
    {"srgb-unknown-intent", "An sRGB rendering intent other than 0 to 3.", "PNG 11.3.2.5"},
    {"cicp-primaries", "The cICP color primaries (ITU-T H.273).", "PNG 11.3.2.6"},
    {"cicp-primaries-reserved", "cICP color primaries of a value H.273 reserves.", "PNG 11.3.2.6"},
    {"cicp-primaries-unspecified", "cICP color primaries given as unspecified (2).", "PNG 11.3.2.6"},
    {"cicp-transfer", "The cICP transfer function (ITU-T H.273).", "PNG 11.3.2.6"},
    {"cicp-transfer-reserved", "A cICP transfer function of a value H.273 reserves.", "PNG 11.3.2.6"},
    {"cicp-transfer-unspecified", "A cICP transfer function given as unspecified (2).", "PNG 11.3.2.6"},
    {"cicp-matrix", "The cICP matrix coefficients.", "PNG 11.3.2.6"},
    {"cicp-matrix-not-zero", "cICP matrix coefficients other than 0; PNG samples are RGB.", "PNG 11.3.2.6"},
    {"cicp-range", "The cICP video full range flag.", "PNG 11.3.2.6"},
    {"cicp-illegal-range", "A cICP video full range flag other than 0 or 1.", "PNG 11.3.2.6"},
    {"mdcv-chromaticity", "A chromaticity of the mastering display.", "PNG 11.3.2.7"},
    {"mdcv-chromaticity-above-1", "A mastering display chromaticity above 1.0.", "PNG 11.3.2.7"},
    {"mdcv-luminance", "The mastering display's maximum or minimum luminance.", "PNG 11.3.2.7"},
    {"mdcv-luminance-too-large", "A mastering display luminance above 2^31-1.", "PNG 11.3.2.7"},
    {"mdcv-luminance-order", "The minimum luminance is not below the maximum luminance.", "PNG 11.3.2.7"},
    {"clli-level", "The content light level: MaxCLL or MaxFALL.", "PNG 11.3.2.8"},
    {"clli-level-too-large", "A content light level above 2^31-1.", "PNG 11.3.2.8"},
    {"clli-average-above-maximum", "MaxFALL exceeds MaxCLL.", "PNG 11.3.2.8"},
    {"iccp-profile-name", "The name of the embedded ICC profile.", "PNG 11.3.2.3"},
    {"iccp-missing-method", "The iCCP chunk ends before its compression method byte.", "PNG 11.3.2.3"},
    {"iccp-not-examined", "The ICC profile is not examined, since its data is incomplete.", ""},
    {"icc-profile", "The ICC profile's size and version.", "ICC.1 7.2"},
    {"icc-profile-too-short", "The ICC profile is shorter than its header and tag count.", "ICC.1 7.2"},
    {"icc-size-mismatch", "The profile size field differs from the profile's size.", "ICC.1 7.2.2"},
    {"icc-missing-signature", "The profile lacks the \"acsp\" signature.", "ICC.1 7.2.9"},
    {"icc-device-class", "The profile's device class.", "ICC.1 7.2.5"},
    {"icc-device-class-not-image", "A profile class that cannot describe an image's colors.", "PNG 11.3.2.3"},
    {"icc-unknown-device-class", "A device class that ICC.1 does not define.", "ICC.1 7.2.5"},
    {"icc-color-space", "The profile's data color space.", "ICC.1 7.2.6"},
    {"icc-color-space-mismatch", "The profile's color space does not fit the image's color type.", "PNG 11.3.2.3"},
    {"icc-pcs", "The profile connection space.", "ICC.1 7.2.7"},
    {"icc-illegal-pcs", "A profile connection space other than XYZ or Lab.", "ICC.1 7.2.7"},
    {"icc-tag-count", "The number of tags in the profile.", "ICC.1 7.3"},
    {"icc-tag-table-overrun", "The tag table runs past the end of the profile.", "ICC.1 7.3"},
    {"icc-tag-outside", "A tag's data lies outside the profile.", "ICC.1 7.3"},
    {"icc-missing-description", "The profile has no description tag.", "ICC.1 9.2"},
    {"icc-description", "The profile's description.", "ICC.1 9.2"},

    // tRNS, bKGD, hIST.
    {"trns-full-alpha", "A tRNS chunk in an image that has an alpha channel.", "PNG 11.3.1.1"},
    {"trns-entries", "The number of alpha values for palette entries.", "PNG 11.3.1.1"},
    {"trns-more-than-palette", "More alpha values than palette entries.", "PNG 11.3.1.1"},
    {"trns-more-than-256", "More than 256 alpha values.", "PNG 11.3.1.1"},
    {"trns-alpha-heading", "Heads the alpha values for the palette indices.", "PNG 11.3.1.1"},
    {"trns-alpha-values", "A row of the alpha values for the palette indices.", "PNG 11.3.1.1"},
    {"trns-opaque-tail", "The last alpha values are 255 (opaque) and could be left out.", "PNG 11.3.1.1"},
    {"trns-grey", "The transparent grey level.", "PNG 11.3.1.1"},
    {"trns-level", "A transparent color's sample.", "PNG 11.3.1.1"},
    {"trns-value-too-large", "A transparent color's sample exceeds what the bit depth holds.", "PNG 11.3.1.1"},
    {"background-transparent", "The background color is the transparent one.", ""},
    {"bkgd-index", "The palette index of the background color.", "PNG 11.3.4.1"},
    {"bkgd-index-out-of-range", "A background index beyond the palette.", "PNG 11.3.4.1"},
    {"bkgd-grey", "The background grey level.", "PNG 11.3.4.1"},
    {"bkgd-level", "A background color's sample.", "PNG 11.3.4.1"},
    {"bkgd-value-too-large", "A background sample exceeds what the bit depth holds.", "PNG 11.3.4.1"},

    // Text chunks.
    {"text-keyword-length", "The number of characters of a text chunk's keyword.", "PNG 11.3.3.1"},
    {"text-keyword", "A text chunk's keyword, in quotes.", "PNG 11.3.3.1"},
    {"keyword-not-terminated", "The keyword does not end with a zero byte.", "PNG 11.3.3.2"},
    {"keyword-empty", "A keyword or name without a character.", "PNG 11.3.3.1"},
    {"keyword-too-long", "A keyword or name of 80 characters or more.", "PNG 11.3.3.1"},
    {"keyword-control-characters", "A keyword or name holds control characters.", "PNG 11.3.3.1"},
    {"keyword-illegal-byte", "A keyword or name holds a byte that is not printable Latin-1.", "PNG 11.3.3.1"},
    {"keyword-no-break-space", "A keyword or name holds a no-break space.", "PNG 11.3.3.1"},
    {"keyword-leading-space", "A keyword or name begins with a space.", "PNG 11.3.3.1"},
    {"keyword-trailing-space", "A keyword or name ends with a space.", "PNG 11.3.3.1"},
    {"keyword-consecutive-spaces", "A keyword or name holds two spaces in a row.", "PNG 11.3.3.1"},
    {"text-contents", "Heads the text of a text chunk.", "PNG 11.3.3"},
    {"text-empty", "The text chunk has a keyword but no text.", "PNG 11.3.3.2"},
    {"text-line", "A line of a text chunk's text, in quotes (control characters shown as *).", "PNG 11.3.3"},
    {"text-zero-byte", "The text holds zero bytes.", "PNG 11.3.3.2"},
    {"text-control-characters", "The text holds control characters other than line feeds.", "PNG 11.3.3.1"},
    {"text-size", "The number of bytes of text.", ""},
    {"text-longest-line", "The length of the text's longest line.", ""},
    {"text-long-lines", "Lines of 80 characters or more.", "PNG 11.3.3.1"},
    {"ztxt-missing-method", "The zTXt chunk ends before its compression method byte.", "PNG 11.3.3.3"},
    {"itxt-keyword", "The iTXt chunk's keyword.", "PNG 11.3.3.4"},
    {"itxt-xmp", "The iTXt chunk holds an XMP metadata packet.", ""},
    {"itxt-missing-flags", "The iTXt chunk ends before its compression flag and method.", "PNG 11.3.3.4"},
    {"itxt-illegal-flag", "An iTXt compression flag other than 0 or 1.", "PNG 11.3.3.4"},
    {"itxt-uncompressed", "The iTXt text is not compressed.", "PNG 11.3.3.4"},
    {"itxt-method-uncompressed", "A compression method other than 0 given for uncompressed iTXt text.", "PNG 11.3.3.4"},
    {"itxt-language-tag", "The iTXt language tag.", "PNG 11.3.3.4"},
    {"itxt-language-tag-malformed", "An iTXt language tag that is not well-formed (BCP 47).", "PNG 11.3.3.4"},
    {"itxt-translated-keyword", "The iTXt translated keyword.", "PNG 11.3.3.4"},
    {"itxt-translated-keyword-control", "The translated keyword holds control characters.", "PNG 11.3.3.4"},
    {"itxt-xmp-form", "An XMP packet stored compressed or with a language tag or translated keyword.", ""},
    {"utf8-invalid", "A text or translated keyword that is not valid UTF-8.", "PNG 11.3.3.4"},
    {"utf8-fault-count", "The number of invalid UTF-8 sequences.", ""},

    // pHYs, oFFs, tIME.
    {"unknown-unit", "A unit specifier that the chunk type does not define.", "PNG 11.3.4.3"},
    {"phys-value", "The pixels per unit on one axis (with dots per inch for metres).", "PNG 11.3.4.3"},
    {"phys-aspect-ratio", "The pixel aspect ratio.", "PNG 11.3.4.3"},
    {"offs-value", "The image offset on one axis.", "PNG extensions 4.1"},
    {"time-value", "The time of the last modification.", "PNG 11.3.5.1"},
    {"time-illegal-field", "A year, month, day, hour, minute or second out of range.", "PNG 11.3.5.1"},

    // sPLT.
    {"splt-name", "The suggested palette's name.", "PNG 11.3.4.4"},
    {"splt-name-repeated", "An earlier sPLT chunk has the same palette name.", "PNG 11.3.4.4"},
    {"splt-missing-depth", "The sPLT chunk ends before its sample depth byte.", "PNG 11.3.4.4"},
    {"splt-depth", "The suggested palette's sample depth.", "PNG 11.3.4.4"},
    {"splt-illegal-depth", "A sample depth other than 8 or 16.", "PNG 11.3.4.4"},
    {"splt-entries", "The number of entries of the suggested palette.", "PNG 11.3.4.4"},
    {"splt-partial-entry", "The palette data does not split into whole entries.", "PNG 11.3.4.4"},
    {"splt-frequency-order", "The entries' frequencies increase; they must be in decreasing order.", "PNG 11.3.4.4"},
    {"field-not-terminated", "A name that must end with a zero byte does not.", "PNG 11"},

    // eXIf.
    {"exif-examined-part", "Only the start of the Exif data is examined.", ""},
    {"exif-jpeg-prefix", "The Exif data starts with the JPEG APP1 prefix \"Exif\\0\\0\", which PNG leaves out.", "PNG 11.3.4.5"},
    {"exif-too-short", "The Exif data is too short for a TIFF header.", "PNG 11.3.4.5"},
    {"exif-unknown-byte-order", "A TIFF byte order other than II or MM.", "PNG 11.3.4.5"},
    {"exif-byte-order", "The Exif data's byte order.", "PNG 11.3.4.5"},
    {"exif-tiff-magic", "The TIFF magic number is not 42.", "PNG 11.3.4.5"},
    {"exif-ifd-outside", "An IFD offset points outside the Exif data.", "PNG 11.3.4.5"},
    {"exif-ifd-loop", "An IFD offset points at an IFD read before.", "PNG 11.3.4.5"},
    {"exif-too-many-ifds", "More IFDs than the check examines.", ""},
    {"exif-ifd", "The number of entries of an IFD and where it lies.", "PNG 11.3.4.5"},
    {"exif-entry-table-overrun", "An IFD's entry table runs past the end of the data.", "PNG 11.3.4.5"},
    {"exif-next-ifd-overrun", "An IFD's next-IFD offset runs past the end of the data.", "PNG 11.3.4.5"},
    {"exif-value-outside", "A tag's value lies outside the Exif data.", "PNG 11.3.4.5"},

    // Animation.
    {"apng-sequence-number", "The sequence number of an fcTL or fdAT chunk.", "PNG 11.3.6.2"},
    {"apng-sequence-too-large", "A sequence number above 2^31-1.", "PNG 4.9.2"},
    {"apng-sequence-order", "A sequence number out of order.", "PNG 4.9.2"},
    {"apng-frame", "The frame that a run of fdAT chunks holds, with its size.", "PNG 11.3.6.3"},
    {"apng-frame-without-data", "An fcTL chunk that no fdAT chunk follows (and not IDAT either).", "PNG 11.3.6.2"},
    {"apng-frame-count-mismatch", "The number of frames in the acTL chunk differs from the number of fcTL chunks.", "PNG 11.3.6.1"},
    {"actl-frames", "The number of frames.", "PNG 11.3.6.1"},
    {"actl-plays", "The number of plays (0: infinite).", "PNG 11.3.6.1"},
    {"actl-no-frames", "An acTL chunk with 0 frames.", "PNG 11.3.6.1"},
    {"actl-frames-too-large", "A number of frames above 2^31-1.", "PNG 11.3.6.1"},
    {"actl-plays-too-large", "A number of plays above 2^31-1.", "PNG 11.3.6.1"},
    {"fctl-without-actl", "An fcTL chunk in a file that has no acTL chunk before its image data.", "PNG 11.3.6.2"},
    {"fctl-frame", "The frame's size and offset.", "PNG 11.3.6.2"},
    {"fctl-delay", "The frame's delay.", "PNG 11.3.6.2"},
    {"fctl-dispose-op", "What becomes of the frame's region before the next frame.", "PNG 11.3.6.2"},
    {"fctl-blend-op", "How the frame is put onto the output buffer.", "PNG 11.3.6.2"},
    {"fctl-empty-frame", "A frame of width or height 0.", "PNG 11.3.6.2"},
    {"fctl-value-too-large", "A frame size or offset above 2^31-1.", "PNG 11.3.6.2"},
    {"fctl-frame-outside-image", "The frame reaches beyond the image's width or height.", "PNG 11.3.6.2"},
    {"fctl-unknown-dispose-op", "A dispose op other than 0 to 2.", "PNG 11.3.6.2"},
    {"fctl-unknown-blend-op", "A blend op other than 0 or 1.", "PNG 11.3.6.2"},
    {"fctl-repeated-before-idat", "A second fcTL chunk before the image data.", "PNG 11.3.6.2"},
    {"fctl-first-frame-mismatch", "The fcTL chunk before the image data does not describe the whole image at offset 0.", "PNG 11.3.6.2"},
    {"fdat-without-actl", "An fdAT chunk in a file that has no acTL chunk before its image data.", "PNG 11.3.6.3"},
    {"fdat-too-short", "An fdAT chunk shorter than its sequence number.", "PNG 11.3.6.3"},
    {"fdat-data", "The bytes of frame data in the chunk.", "PNG 11.3.6.3"},
    {"fdat-without-fctl", "An fdAT chunk without an fcTL chunk for its frame.", "PNG 11.3.6.3"},

    // iDOT (Apple's segments of image data, registered with the Third Edition).
    {"idot-wrong-length", "The iDOT chunk's length is not 4 plus 12 for each segment.", "PNG registry: iDOT"},
    {"idot-segments", "The number of iDOT segments.", ""},
    {"idot-no-segments", "An iDOT chunk whose segment count is 0.", "PNG registry: iDOT"},
    {"idot-count-mismatch", "The segment count does not match the chunk's length.", "PNG registry: iDOT"},
    {"idot-segment", "An iDOT segment: its rows and where its first IDAT chunk is.", ""},
    {"idot-segment-empty", "An iDOT segment without rows.", "PNG registry: iDOT"},
    {"idot-segment-rows", "An iDOT segment does not start at the row where the one before it ends.", "PNG registry: iDOT"},
    {"idot-rows-mismatch", "The iDOT segments do not end at the image's last row.", "PNG registry: iDOT"},
    {"idot-interlaced", "An iDOT chunk in an interlaced image, whose rows cannot be decoded apart.", "PNG registry: iDOT"},
    {"idot-without-image-data", "The iDOT chunk describes image data the file does not have.", "PNG registry: iDOT"},
    {"idot-first-segment", "The first iDOT segment does not start at the first IDAT chunk.", "PNG registry: iDOT"},
    {"idot-segment-order", "An iDOT segment does not start after the segment before it.", "PNG registry: iDOT"},
    {"idot-offsets-shifted", "Every iDOT offset is off by the same amount, as when a chunk was inserted or removed after encoding.", "PNG registry: iDOT"},
    {"idot-offset-not-idat", "An iDOT offset where no IDAT chunk of the image data starts.", "PNG registry: iDOT"},
    {"idot-offsets-land", "The IDAT chunks the iDOT offsets land on.", ""},
    {"idot-segment-not-independent", "An iDOT segment's data does not decode on its own or has the wrong size.", "PNG registry: iDOT"},
    {"idot-segments-independent", "Every iDOT segment decodes on its own.", ""},

    // caBX (Content Credentials, a C2PA manifest store in JUMBF boxes).
    {"cabx-examined-part", "Only the start of large Content Credentials is examined.", ""},
    {"cabx-box-structure", "The JUMBF boxes of the chunk data are broken.", "PNG draft: caBX; ISO/IEC 19566-5 (JUMBF)"},
    {"cabx-not-manifest-store", "The chunk data is not one JUMBF superbox, the C2PA manifest store.", "PNG draft: caBX; ISO/IEC 19566-5 (JUMBF)"},
    {"cabx-manifest-store", "The label of the manifest store.", ""},
    {"cabx-store-label", "The manifest store's label is not \"c2pa\".", "PNG draft: caBX; C2PA manifest store and data hash"},
    {"cabx-manifests", "The number of manifests in the store.", ""},
    {"cabx-no-manifest", "The manifest store holds no manifest.", "PNG draft: caBX; C2PA manifest store and data hash"},
    {"cabx-active-manifest", "The label of the active manifest.", ""},
    {"cabx-no-data-hash", "The active manifest has no data hash assertion, so nothing binds it to the file.", "PNG draft: caBX; C2PA manifest store and data hash"},
    {"cabx-data-hash-invalid", "The data hash assertion is not valid CBOR, or lacks its hash or an exclusion's fields.", "PNG draft: caBX; C2PA manifest store and data hash"},
    {"cabx-hash-algorithm", "A data hash of an algorithm the check does not compute.", ""},
    {"cabx-exclusion-outside", "A data hash exclusion lies outside the file.", "PNG draft: caBX; C2PA manifest store and data hash"},
    {"cabx-data-hash", "What the data hash covers.", ""},
    {"cabx-hash-read-error", "The file could not be read for the data hash.", ""},
    {"cabx-hash-ok", "The data hash matches the file.", ""},
    {"cabx-hash-mismatch", "The data hash does not match the file: the image changed after it was signed.", "PNG draft: caBX; C2PA manifest store and data hash"},
    {"cabx-signature-not-verified", "The claim signature and certificates are not verified.", "PNG draft: caBX; C2PA manifest store and data hash"},

    // Extension chunks.
    {"chunk-examined-part", "Only the start of the chunk is examined.", ""},
    {"ascii-number", "A number written in ASCII (sCAL, pCAL).", "PNG extensions 2.2"},
    {"ascii-number-invalid", "A number in ASCII that is empty or not valid.", "PNG extensions 2.2"},
    {"value-not-positive", "A value that must be greater than 0 is not.", "PNG extensions 4.3"},
    {"extension-name", "A name of an extension chunk (pCAL's calibration name, unit name).", "PNG extensions 6"},
    {"scal-missing-unit", "The sCAL chunk is empty: no unit specifier.", "PNG extensions 4.3"},
    {"scal-unit", "The sCAL unit.", "PNG extensions 4.3"},
    {"scal-missing-separator", "No zero byte between the sCAL width and height.", "PNG extensions 4.3"},
    {"pcal-too-short", "The pCAL chunk is too short for its fixed fields.", "PNG extensions 4.2"},
    {"pcal-range", "The pCAL original range x0, x1.", "PNG extensions 4.2"},
    {"pcal-range-empty", "x0 equals x1.", "PNG extensions 4.2"},
    {"pcal-equation", "The pCAL equation type.", "PNG extensions 4.2"},
    {"pcal-parameter-count", "The number of pCAL parameters.", "PNG extensions 4.2"},
    {"pcal-wrong-parameter-count", "The number of parameters differs from what the equation type takes.", "PNG extensions 4.2"},
    {"pcal-unknown-equation", "A pCAL equation type other than 0 to 3.", "PNG extensions 4.2"},
    {"pcal-unit-control", "The pCAL unit name holds control characters.", "PNG extensions 4.2"},
    {"ster-mode", "The sTER layout mode.", "PNG extensions 4.6"},
    {"ster-unknown-mode", "An sTER mode other than 0 or 1.", "PNG extensions 4.6"},
    {"ster-sub-images", "The width of the two sub-images and the padding between them.", "PNG extensions 4.6"},
    {"ster-width", "The image width does not split into two sub-images.", "PNG extensions 4.6"},
    {"gifg-disposal", "The GIF disposal method.", "PNG extensions 4.4"},
    {"gifg-illegal-disposal", "A GIF disposal method above 7.", "PNG extensions 4.4"},
    {"gifg-user-input", "The GIF user input flag.", "PNG extensions 4.4"},
    {"gifg-illegal-user-input", "A GIF user input flag other than 0 or 1.", "PNG extensions 4.4"},
    {"gifg-delay", "The GIF delay time.", "PNG extensions 4.4"},
    {"gifx-too-short", "A gIFx chunk shorter than its application identifier and code.", "PNG extensions 4.5"},
    {"gifx-application", "The GIF application identifier, authentication code or data.", "PNG extensions 4.5"},
    {"gift-deprecated", "A gIFt chunk, which is deprecated.", "PNG extensions 7.1"},
    {"gift-too-short", "A gIFt chunk shorter than its fixed fields.", "PNG extensions 7.1"},
    {"gift-field", "A field of a gIFt chunk (text grid, character cell, text size).", "PNG extensions 7.1"},
    {"dsig-data", "The bytes of a digital signature, which the check does not verify.", "PNG extensions 5.1"},
    {"dsig-unpaired", "dSIG chunks that are not a pair around the other chunks.", "PNG extensions 5.1"},
    {"frac-data", "The bytes of a fRAc chunk, whose format was never specified.", "PNG extensions 5.2"},
};

// One row for each wording: a code, the severities it may come with, and the pattern. Several rows
// may share a code, as the three ihdr-color-type rows do. The placeholders are {n} an integer, {x}
// upper-case hex digits, {f} a decimal number, {t} a chunk type, {l} a row of numbers, {*} any
// text, and {a|b} one of the words listed. A message reworded where it is added must be reworded
// here too, or MessageCode no longer finds it. A new code needs a row in kEntries as well, or
// FindMessageEntry returns null for it.
constexpr MessageTemplate kTemplates[] = {
    // The walk.
    {"chunk-heading", I, "*** Chunk #{n}:"},
    {"chunk-type-line", I, "chunk type \"{*}\", length: {n} bytes"},
    {"chunk-properties", I, "properties: {critical|ancillary}, {public|private}, {safe|unsafe} to copy"},
    {"chunk-contents", I, "contents: {*}"},
    {"crc-ok", I, "CRC ok ({x})."},
    {"crc-mismatch", E, "CRC fails (computed: {x}, stored: {x})."},
    {"premature-end", E, "Premature end of file, or read error."},
    {"serious-io-error", E, "Serious I/O error."},
    {"end-of-file", I, "End of file."},
    {"data-after-iend", E, "File contains data after IEND chunk."},
    {"missing-iend", E, "Missing IEND chunk."},
    {"reserved-bit-set", W, "Reserved bit is 1."},
    {"chunk-length-exceeds-file", E, "Chunk length exceeds file size."},
    {"chunk-length-too-large", E, "Illegal chunk length (bit 31 is 1)."},
    {"illegal-chunk-name", E, "Chunk name contains illegal characters."},
    {"unknown-critical-chunk", E, "Unknown critical chunk."},
    {"unknown-ancillary-chunk", N, "Unknown ancillary chunk."},
    {"critical-chunk-safe-to-copy", E, "Critical chunk is safe-to-copy."},
    {"misspelled-chunk-name", W, "Name may conflict with public chunk \"{t}\", possibly misspelled chunk name."},
    {"chunk-repeated", E, "This chunk type must not appear more than once."},
    {"chunk-must-be-before", E, "{t} chunk must be before {t} {chunk|chunks}."},
    {"chunk-must-be-after", E, "{t} chunk must be after {t} {chunk|chunks}."},
    {"chunk-between-idat-chunks", E, "{t} chunk must not be between IDAT chunks."},
    {"chunk-wrong-color-type", E, "{t} chunk is allowed for color types {*} only."},
    {"wrong-chunk-length", E, "Illegal chunk length (should be {n} bytes)."},
    {"chunk-output-cut", E | N, "Too much output for one chunk: the rest of its messages were left out."},
    {"text-echo-cut", N, "Too much output for one chunk: the rest of its text lines were left out."},

    // IHDR.
    {"missing-ihdr", E, "Missing IHDR chunk; the image cannot be judged without its header."},
    {"ihdr-not-first", E, "This chunk must be the first one in a PNG file."},
    {"ihdr-dimensions", I, "width: {n}, height: {n}, bit depth: {n} ({n} values/sample)"},
    {"ihdr-color-type", I, "color type {n} ({*}), {n} pixels per byte"},
    {"ihdr-color-type", I, "color type {n} ({*}), 1 byte per pixel"},
    {"ihdr-color-type", I, "color type {n} ({*}), {n} bytes per pixel"},
    {"illegal-width", E, "Illegal width."},
    {"illegal-height", E, "Illegal height."},
    {"large-width", W, "Width >= 64K."},
    {"large-height", W, "Height >= 64K."},
    {"illegal-bit-depth", E, "Illegal bit depth."},
    {"unknown-color-type", E, "Unknown color type {n}. (Assuming 1 byte/pixel.)"},
    {"illegal-color-type-bit-depth", E, "Illegal color type / bit depth combination."},
    {"compression-method", I, "compression method 0 (deflate/32K)"},
    {"unknown-compression-method", E, "Unknown compression method {n}."},
    {"filter-method", I, "filter type 0 (adaptive/5)"},
    {"unknown-filter-method", E, "Unknown filter type {n}."},
    {"interlace-method", I, "interlace type 0 (none)"},
    {"interlace-method", I, "interlace type 1 (Adam7)"},
    {"unknown-interlace-method", E, "Unknown interlace type {n}."},
    {"row-size-large", W, "Pass {n}: number of bytes per row >= 64K."},
    {"row-size-large", W, "Number of bytes per row >= 64K."},
    {"row-size-overflow", E, "Pass {n}: number of bytes per row causes 31 bit overflow."},
    {"row-size-overflow", E, "Number of bytes per row causes 31 bit overflow."},
    {"ihdr-pass", I, "pass {n}: {n} x {n}, bytes per row: {n}, total bytes: {n}"},
    {"ihdr-pass", I, "pass {n}: {n} x {n}, bytes per row: {n}, total bytes: {n} (empty)"},
    {"ihdr-empty-passes", I, "Note: one or more passes are completely empty,"},
    {"ihdr-empty-passes", I, "this might cause problems with buggy decoders."},
    {"ihdr-row-bytes", I, "bytes per row: {n}"},
    {"ihdr-row-bytes-note", I, "Note: The number of bytes per row includes the filter type byte."},
    {"ihdr-image-size", I, "The complete uncompressed image requires {n} bytes."},
    {"ihdr-image-size", I, "(After defiltering and deinterlacing: {n} bytes.)"},

    // PLTE.
    {"plte-colors", I, "Number of colors: {n}"},
    {"plte-length-not-multiple-of-3", E, "Palette size not divisible by 3."},
    {"plte-empty", E, "Palette must contain at least one entry."},
    {"plte-one-entry", W, "Palette contains only one entry."},
    {"plte-too-many-entries", E, "Palette must not contain more than 256 entries."},
    {"plte-too-many-for-bit-depth", E, "Bit depth {n} only allows {n} colors."},
    {"missing-plte", E, "Missing PLTE chunk (required for color type 3)."},
    {"palette-index-out-of-range", E, "Palette index {n} at row {n}, column {n} is beyond the palette ({n} entries); {n} {pixel has|pixels have} such an index."},

    // IDAT and the image data.
    {"idat-not-consecutive", E, "Multiple IDAT chunks must be consecutive."},
    {"idat-zero-length", W, "Zero-length IDAT chunk, might cause problems with buggy decoders."},
    {"missing-idat", E, "Missing IDAT chunk(s); no image data."},
    {"idat-count", I, "File contains 1 IDAT chunk."},
    {"idat-count", I, "File contains {n} IDAT chunks:"},
    {"idat-overhead", I, "{n} bytes overhead = {f}%"},
    {"idat-too-many", W, "Number of IDAT chunks should be reduced."},
    {"idat-hint-reduce", I, "Hint: Reduce the number of IDAT chunks to save space."},
    {"idat-hint-last-chunk", I, "Hint: Refer to the last IDAT chunk for decompression details"},
    {"idat-hint-last-chunk", I, "and image statistics."},
    {"missing-gama", W | N, "No gAMA chunk; gamma value of this image is unknown."},
    {"image-data-too-short", E, "Too few bytes (image requires {n} bytes)."},
    {"image-data-too-long", E, "Too many bytes (image requires {n} bytes)."},
    {"missing-compressed-data", E, "No compressed data."},
    {"filter-statistics", I, "Filter statistics (0=none, 1=sub, 2=up, 3=avg, 4=paeth):"},
    {"filter-statistics", I, "filter #{n}:  {n} = {f}%"},
    {"illegal-filter-type", E, "illegal filter bytes:  {n} = {f}%"},
    {"frame-too-large", E, "Frame too large to analyse ({n} bytes of image data)."},

    // zlib streams.
    {"zlib-header", I, "CMF/FLG: {x} (hex)"},
    {"missing-zlib-header", E, "Missing CMF/FLG bytes."},
    {"zlib-header-check", E, "CMF/FLG mod 31 check fails."},
    {"zlib-compression-method", E, "CMF: invalid compression method {n}, must be 8 (deflate)."},
    {"zlib-window-size", I, "CMF: Sliding window size: {n} bytes"},
    {"zlib-window-too-large", E, "CMF: sliding window too large, must be <= 32 Kb."},
    {"zlib-window-hint", I, "Hint: Compression can be improved by enlarging the sliding window to 32 Kb."},
    {"zlib-compression-level", I, "FLG: fastest compression (0, 3=max.)"},
    {"zlib-compression-level", I, "FLG: fast compression (1, 3=max.)"},
    {"zlib-compression-level", I, "FLG: default compression (2, 3=max.)"},
    {"zlib-compression-level", I, "FLG: maximum compression (3)"},
    {"zlib-preset-dictionary", E, "FLG: bit 5 (reserved) is 1."},
    {"compressed-data-too-short", E, "Too few bytes left (invalid compressed data)."},
    {"inflate-ok", I, "inflate successful"},
    {"inflate-error", E, "Inflate: invalid data (errorcode {n})."},
    {"inflate-data-left", W, "{n} bytes after the end of the compressed data."},
    {"inflate-unfinished", E, "Inflate: invalid data ({n} bytes left)."},
    {"inflate-size", I, "{n} bytes decompressed"},
    {"decompression-limit", E, "The {*} decompresses to more than {n} bytes, the limit of this check; the rest is not examined."},
    {"adler32-ok", I, "Adler32 check ok ({x})."},
    {"adler32-mismatch", E, "Adler32 check fails (computed: {x}, stored: {x})."},
    {"adler32-missing", E, "Missing or incomplete Adler32 value ({n} bytes needed)."},

    // gAMA, sBIT, cHRM.
    {"gama-value", I, "image gamma: {f}"},
    {"gama-hint", I, "Hint: Gamma values between 0.45 and 1.0 are most common."},
    {"gama-unreasonable", N, "Gamma value seems unreasonable, maybe an error."},
    {"gama-wrong", E, "Gamma value is most probably wrong."},
    {"sbit-value", I, "significant bits ({*}): {n}"},
    {"value-zero", E, "Value must be greater than 0."},
    {"sbit-exceeds-8", E, "value must not exceed 8 for color type 3."},
    {"sbit-exceeds-bit-depth", E, "value exceeds number of bits per sample."},
    {"chrm-value", I, "{White Point X|White Point Y|  Red X|  Red Y|Green X|Green Y| Blue X| Blue Y}: {f}"},
    {"chrm-value-unusual", W, "{White Point X|White Point Y|  Red X|  Red Y|Green X|Green Y| Blue X| Blue Y} is unusually {high|low}, probably an error."},
    {"chrm-value-out-of-range", E, "Value must be in the range 0.0 to 0.8."},
    {"chrm-sum-too-large", E, "X + Y must be less than 1.0."},
    {"chrm-negative", N, "Negative value: only the draft of the next PNG edition allows it."},
    {"chrm-unusual-ratio", W, "Unusual Red / Blue Y ratio, probably an error."},
    {"chrm-unusual-ratio", W, "Unusual Green / Red Y ratio, probably an error."},

    // Color spaces.
    {"outdated-chunk-name", W, "Outdated chunk name {t} (a draft name); the registered name is {t}."},
    {"color-chunk-overridden", I, "The {cICP|iCCP|sRGB} chunk before takes precedence over this one."},
    {"color-chunk-precedence", I, "This chunk takes precedence over the earlier {*}."},
    {"gama-srgb-mismatch", W, "gAMA value {n} does not match the sRGB chunk (should be {n})."},
    {"gama-srgb-mismatch", E, "gAMA value {n} does not match the sRGB chunk (must be {n})."},
    {"chrm-srgb-mismatch", W, "cHRM values do not match the sRGB chunk (should be 31270 32900 64000 33000 30000 60000 15000 6000)."},
    {"chrm-srgb-mismatch", E, "cHRM values do not match the sRGB chunk (must be 31270 32900 64000 33000 30000 60000 15000 6000)."},
    {"iccp-with-srgb", W, "Both iCCP and sRGB chunks are present; sRGB should not appear with iCCP."},
    {"mdcv-without-cicp", W | E, "mDCV chunk without a cICP chunk; mastering display data needs cICP."},
    {"srgb-intent", I, "rendering intent: {n} ({*})"},
    {"srgb-unknown-intent", E, "Unknown rendering intent {n} (must be 0 to 3)."},
    {"cicp-primaries", I, "color primaries: {n} ({*})"},
    {"cicp-primaries-reserved", W, "Color primaries {n} are reserved."},
    {"cicp-primaries-unspecified", N, "Color primaries are unspecified; decoders cannot use them."},
    {"cicp-transfer", I, "transfer function: {n} ({*})"},
    {"cicp-transfer-reserved", W, "Transfer function {n} is reserved."},
    {"cicp-transfer-unspecified", N, "Transfer function is unspecified; decoders cannot use it."},
    {"cicp-matrix", I, "matrix coefficients: {n}"},
    {"cicp-matrix-not-zero", E, "Matrix coefficients must be 0 (PNG samples are RGB, not YCbCr)."},
    {"cicp-range", I, "video full range flag: {n} ({full|narrow} range)"},
    {"cicp-illegal-range", E, "Illegal video full range flag {n} (must be 0 or 1)."},
    {"mdcv-chromaticity", I, "{  Red|Green| Blue|White point}: x = {f}, y = {f}"},
    {"mdcv-chromaticity-above-1", W, "{  Red|Green| Blue|White point} chromaticity above 1.0, probably an error."},
    {"mdcv-luminance", I, "{maximum|minimum} luminance: {f} cd/m^2"},
    {"mdcv-luminance-too-large", E, "Luminance exceeds the PNG limit of 2^31-1."},
    {"mdcv-luminance-order", W, "Minimum luminance is not below maximum luminance."},
    {"clli-level", I, "maximum content light level (MaxCLL): {f} cd/m^2"},
    {"clli-level", I, "maximum content light level (MaxCLL): 0 (unknown)"},
    {"clli-level", I, "maximum frame-average light level (MaxFALL): {f} cd/m^2"},
    {"clli-level", I, "maximum frame-average light level (MaxFALL): 0 (unknown)"},
    {"clli-level-too-large", E, "Light level exceeds the PNG limit of 2^31-1."},
    {"clli-average-above-maximum", W, "MaxFALL exceeds MaxCLL: an average cannot exceed the maximum."},
    {"iccp-profile-name", I, "profile name: \"{*}\""},
    {"iccp-missing-method", E, "Missing compression method byte."},
    {"iccp-not-examined", I, "The ICC profile is not examined: its data is incomplete."},
    {"icc-profile", I, "ICC profile: {n} bytes, version {n}.{n}.{n}"},
    {"icc-profile-too-short", E, "ICC profile too short ({n} bytes; its header and tag count take 132)."},
    {"icc-size-mismatch", E, "ICC profile size field says {n} bytes, but it has {n}."},
    {"icc-missing-signature", E, "ICC profile lacks the \"acsp\" signature at offset 36."},
    {"icc-device-class", I, "device class: {*} ({*})"},
    {"icc-device-class-not-image", E, "A profile of class {*} cannot describe an image's colors."},
    {"icc-unknown-device-class", W, "Unknown ICC device class."},
    {"icc-color-space", I, "color space: {*}"},
    {"icc-color-space-mismatch", E, "ICC color space {*} does not match color type {n} (needs {GRAY|RGB})."},
    {"icc-pcs", I, "profile connection space: {*}"},
    {"icc-illegal-pcs", E, "ICC profile connection space must be XYZ or Lab."},
    {"icc-tag-count", I, "tags: {n}"},
    {"icc-tag-table-overrun", E, "ICC tag table ({n} tags) runs past the end of the profile."},
    {"icc-tag-outside", E, "ICC tag {*} lies outside the profile."},
    {"icc-missing-description", W, "ICC profile has no description tag (desc)."},
    {"icc-description", I, "description: \"{*}\""},

    // tRNS, bKGD.
    {"trns-full-alpha", E, "tRNS chunk not allowed for full alpha images (color types 4 and 6)."},
    {"trns-entries", I, "number of entries: {n}"},
    {"trns-more-than-palette", E, "tRNS chunk contains more entries than the palette."},
    {"trns-more-than-256", E, "tRNS chunk contains more than 256 entries."},
    {"trns-alpha-heading", I, "Alpha values for palette indices:"},
    {"trns-alpha-values", I, "{l}"},
    {"trns-opaque-tail", N, "Hint: The last {n} indices are fully opaque, thus redundant."},
    {"trns-grey", I, "transparent grey level: {n}"},
    {"trns-level", I, "transparent level ({R|G|B}): {n}"},
    {"trns-value-too-large", E | W, "tRNS grey level exceeds maximum value {n}."},
    {"trns-value-too-large", E | W, "tRNS level exceeds maximum value {n}."},
    {"background-transparent", W, "Background index is transparent."},
    {"background-transparent", W, "Background color is transparent."},
    {"bkgd-index", I, "background color index: {n}"},
    {"bkgd-index-out-of-range", E, "bKGD index exceeds number of palette entries."},
    {"bkgd-grey", I, "background grey level: {n}"},
    {"bkgd-level", I, "background color ({R|G|B}): {n}"},
    {"bkgd-value-too-large", E | W, "bKGD grey level exceeds maximum value {n}."},
    {"bkgd-value-too-large", E | W, "bKGD color exceeds maximum value {n}."},

    // Text chunks. (The keyword and text lines in quotes are known by their kind, not here.)
    {"text-keyword-length", I, "keyword: {n} characters"},
    {"keyword-not-terminated", E, "Keyword not terminated by a zero byte."},
    {"keyword-empty", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} must contain at least one character."},
    {"keyword-too-long", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} must be less than 80 characters long."},
    {"keyword-control-characters", W, "Keyword contains control characters."},
    {"keyword-illegal-byte", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} contains a byte that is not printable Latin-1 ({x}h at offset {n})."},
    {"keyword-no-break-space", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} contains a no-break space (A0h at offset {n})."},
    {"keyword-leading-space", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} must not begin with a space."},
    {"keyword-trailing-space", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} must not end with a space."},
    {"keyword-consecutive-spaces", E, "{Keyword|Palette name|Profile name|Calibration name|Unit name} must not contain consecutive spaces (at offset {n})."},
    {"text-contents", I, "contents:"},
    {"text-empty", I, "no text (empty)"},
    {"text-zero-byte", E, "Text contains one or more zero byte(s)."},
    {"text-control-characters", W, "Text contains control character(s)."},
    {"text-size", I, "{n} bytes of text"},
    {"text-longest-line", I, "longest line: {n} characters"},
    {"text-long-lines", W, "Lines should be less than 80 characters long."},
    {"ztxt-missing-method", E, "Missing compression type byte."},
    {"itxt-keyword", I, "keyword: \"{*}\""},
    {"itxt-xmp", I, "XMP metadata packet"},
    {"itxt-missing-flags", E, "Missing compression flag and method bytes."},
    {"itxt-illegal-flag", E, "Illegal compression flag {n} (must be 0 or 1)."},
    {"itxt-uncompressed", I, "uncompressed text"},
    {"itxt-method-uncompressed", N, "Compression method {n} given for uncompressed text (should be 0)."},
    {"itxt-language-tag", I, "language tag: \"{*}\""},
    {"itxt-language-tag", I, "language tag: (none)"},
    {"itxt-language-tag-malformed", E | W, "Language tag \"{*}\" is not well-formed: {*} at offset {n}."},
    {"itxt-translated-keyword", I, "translated keyword: \"{*}\""},
    {"itxt-translated-keyword", I, "translated keyword: (none)"},
    {"itxt-translated-keyword-control", W, "Translated keyword contains control character(s)."},
    {"itxt-xmp-form", N | W, "XMP packets should be stored uncompressed, without language tag and translated keyword."},
    {"utf8-invalid", E, "{Text|Translated keyword} is not valid UTF-8: {*} ({*}) at offset {n}."},
    {"utf8-fault-count", I, "{n} invalid UTF-8 sequences in all"},

    // pHYs, oFFs, tIME.
    {"unknown-unit", E, "Unknown unit specifier {n}."},
    {"phys-value", I, "{X|Y}: {f} dpcm = {f} dpi"},
    {"phys-value", I, "{X|Y}: {n}"},
    {"phys-aspect-ratio", I, "X/Y ascpect ratio = {f}"},
    {"phys-aspect-ratio", I, "X/Y ascpect ratio = undefined"},
    {"offs-value", I, "{X|Y} offset: {n} pixels"},
    {"offs-value", I, "{X|Y} offset: {f} cm = {f}\""},
    {"offs-value", I, "{X|Y} offset: {n}"},
    {"time-value", I, "time of last modification: {n}-{*}-{n}, {n}:{n}:{n}"},
    {"time-illegal-field", E, "Illegal {year|month|day|hour|minute|second} ({n})."},
    {"time-illegal-field", E, "Illegal day ({n}) for this month/year."},

    // sPLT.
    {"splt-name", I, "palette name: \"{*}\""},
    {"splt-name-repeated", E, "Palette name \"{*}\" is used by an earlier sPLT chunk."},
    {"splt-missing-depth", E, "Missing sample depth byte."},
    {"splt-depth", I, "sample depth: {n}"},
    {"splt-illegal-depth", E, "Sample depth must be 8 or 16."},
    {"splt-entries", I, "entries: {n}"},
    {"splt-partial-entry", E, "Palette data ({n} bytes) is not a whole number of {n}-byte entries."},
    {"splt-frequency-order", E, "Frequencies must not increase (entry {n} has {n}, entry {n} has {n})."},
    {"field-not-terminated", E, "{Palette name|Profile name|Language tag|Translated keyword} not terminated by a zero byte."},
    {"field-not-terminated", E, "{Keyword|Palette name|Profile name|Calibration name|Language tag|Translated keyword} not terminated within its first {n} bytes."},

    // eXIf.
    {"exif-examined-part", N, "Only the first {n} bytes of the Exif data are examined."},
    {"exif-jpeg-prefix", E, "Exif data begins with the JPEG \"Exif\\0\\0\" prefix, which PNG leaves out."},
    {"exif-too-short", E, "Exif data too short for a TIFF header (8 bytes)."},
    {"exif-unknown-byte-order", E, "Unknown byte order \"{*}\" (must be II or MM)."},
    {"exif-byte-order", I, "byte order: II (little-endian)"},
    {"exif-byte-order", I, "byte order: MM (big-endian)"},
    {"exif-tiff-magic", E, "TIFF magic number is {n}, not 42."},
    {"exif-ifd-outside", E, "IFD{n} offset {n} lies outside the Exif data."},
    {"exif-ifd-outside", E, "{Exif IFD|GPS IFD|Interoperability IFD} offset {n} lies outside the Exif data."},
    {"exif-ifd-loop", E, "IFD{n} at offset {n} was already read: the IFDs form a loop."},
    {"exif-ifd-loop", E, "{Exif IFD|GPS IFD|Interoperability IFD} at offset {n} was already read: the IFDs form a loop."},
    {"exif-too-many-ifds", E, "More than {n} IFDs; the rest is not examined."},
    {"exif-ifd", I, "IFD{n}: {n} entries at offset {n}"},
    {"exif-ifd", I, "{Exif IFD|GPS IFD|Interoperability IFD}: {n} entries at offset {n}"},
    {"exif-entry-table-overrun", E, "IFD{n}: the entry table runs past the end of the data."},
    {"exif-entry-table-overrun", E, "{Exif IFD|GPS IFD|Interoperability IFD}: the entry table runs past the end of the data."},
    {"exif-next-ifd-overrun", E, "IFD{n}: the next-IFD offset runs past the end of the data."},
    {"exif-next-ifd-overrun", E, "{Exif IFD|GPS IFD|Interoperability IFD}: the next-IFD offset runs past the end of the data."},
    {"exif-value-outside", E, "IFD{n}: the value of tag {x}h lies outside the Exif data."},
    {"exif-value-outside", E, "{Exif IFD|GPS IFD|Interoperability IFD}: the value of tag {x}h lies outside the Exif data."},

    // Animation.
    {"apng-sequence-number", I, "sequence number: {n}"},
    {"apng-sequence-too-large", E, "Sequence number exceeds 2^31-1."},
    {"apng-sequence-order", E, "Sequence number out of order (expected {n} in the first fcTL chunk)."},
    {"apng-sequence-order", E, "Sequence number out of order (expected {n})."},
    {"apng-frame", I, "Frame {n} ({n} x {n}), data of {n} fdAT {chunk|chunks}:"},
    {"apng-frame-without-data", E, "No fdAT chunk follows this fcTL chunk (frame without data)."},
    {"apng-frame-count-mismatch", E, "Number of frames in the acTL chunk ({n}) differs from the number of fcTL chunks ({n})."},
    {"actl-frames", I, "number of frames: {n}"},
    {"actl-plays", I, "number of plays: {n}"},
    {"actl-plays", I, "number of plays: 0 (infinite)"},
    {"actl-no-frames", E, "Number of frames must be greater than 0."},
    {"actl-frames-too-large", E, "Number of frames exceeds 2^31-1."},
    {"actl-plays-too-large", E, "Number of plays exceeds 2^31-1."},
    {"fctl-without-actl", E, "fcTL chunk without an acTL chunk before the image data (the file is not animated)."},
    {"fctl-frame", I, "frame size: {n} x {n}, offset: {n}, {n}"},
    {"fctl-delay", I, "delay: {n}/{n} s = {f} s"},
    {"fctl-delay", I, "delay: {n}/{n} s = {f} s (denominator 0 means 100)"},
    {"fctl-dispose-op", I, "dispose op: {n} ({none|background|previous})"},
    {"fctl-dispose-op", I, "dispose op: {n}"},
    {"fctl-blend-op", I, "blend op: {n} ({source|over})"},
    {"fctl-blend-op", I, "blend op: {n}"},
    {"fctl-empty-frame", E, "Frame width and height must be greater than 0."},
    {"fctl-value-too-large", E, "Frame size or offset exceeds 2^31-1."},
    {"fctl-frame-outside-image", E, "Frame exceeds the image width (x offset + width = {n} > {n})."},
    {"fctl-frame-outside-image", E, "Frame exceeds the image height (y offset + height = {n} > {n})."},
    {"fctl-unknown-dispose-op", E, "Unknown dispose op {n}."},
    {"fctl-unknown-blend-op", E, "Unknown blend op {n}."},
    {"fctl-repeated-before-idat", E, "Only one fcTL chunk may come before the image data."},
    {"fctl-first-frame-mismatch", E, "The fcTL chunk before the image data describes it as frame 0: offsets must be 0 and the size that of the image."},
    {"fdat-without-actl", E, "fdAT chunk without an acTL chunk before the image data (the file is not animated)."},
    {"fdat-too-short", E, "Illegal chunk length (should be at least 4 bytes)."},
    {"fdat-data", I, "frame data: {n} bytes"},
    {"fdat-without-fctl", E, "fdAT chunk without an fcTL chunk for its frame."},

    // iDOT.
    {"idot-wrong-length", E, "Illegal chunk length (should be 4 bytes and 12 for each segment)."},
    {"idot-segments", I, "segments: {n}"},
    {"idot-no-segments", E, "The segment count must be at least 1."},
    {"idot-count-mismatch", E, "The segment count does not match the chunk length (room for {n})."},
    {"idot-segment", I, "segment {n}: rows {n} to {n} ({n} {row|rows}), first IDAT chunk at offset {n} from here"},
    {"idot-segment", I, "segment {n}: no rows ({n} {row|rows}), first IDAT chunk at offset {n} from here"},
    {"idot-segment-empty", E, "iDOT segment {n} has no rows."},
    {"idot-segment-rows", E, "iDOT segment {n} starts at row {n}, not at row {n}."},
    {"idot-segment-rows", E, "iDOT segment {n} starts at row {n}, not at row {n} where the segment before it ends."},
    {"idot-rows-mismatch", E, "The iDOT segments end at row {n}; the image has {n} rows."},
    {"idot-interlaced", N, "iDOT chunk in an interlaced image: its segments of rows cannot be decoded apart."},
    {"idot-without-image-data", E, "The iDOT chunk describes image data that the file does not have."},
    {"idot-first-segment", E, "The first iDOT segment does not start at the first IDAT chunk."},
    {"idot-segment-order", E, "iDOT segment {n} does not start after segment {n}."},
    {"idot-offsets-shifted", E, "The iDOT offsets no longer match the file: every IDAT chunk lies {n} bytes {later|earlier} than they say, as when a chunk is {inserted|removed} after encoding."},
    {"idot-offset-not-idat", E, "iDOT segment {n} points at file offset {n}, where no IDAT chunk of the image data starts."},
    {"idot-offsets-land", I, "The iDOT offsets land on IDAT chunks {*}."},
    {"idot-segment-not-independent", E, "iDOT segment {n} (rows {n} to {n}) {*}."},
    {"idot-segments-independent", I, "Each of the {n} segments decodes on its own."},

    // caBX.
    {"cabx-examined-part", N, "Content Credentials of {n} bytes: only the first {n} are examined."},
    {"cabx-box-structure", E, "JUMBF box structure broken at byte {n} of the chunk data: {*}."},
    {"cabx-not-manifest-store", E, "The chunk data must be one JUMBF superbox (jumb), the C2PA manifest store."},
    {"cabx-manifest-store", I, "manifest store: \"{*}\""},
    {"cabx-store-label", E, "The manifest store's label must be \"c2pa\"."},
    {"cabx-manifests", I, "manifests: {n}"},
    {"cabx-no-manifest", E, "The manifest store holds no manifest."},
    {"cabx-active-manifest", I, "active manifest: \"{*}\""},
    {"cabx-no-data-hash", N, "The active manifest has no data hash assertion: no binding to check."},
    {"cabx-data-hash-invalid", E, "The data hash assertion is not valid CBOR."},
    {"cabx-data-hash-invalid", E, "The data hash assertion has no hash."},
    {"cabx-data-hash-invalid", E, "A data hash exclusion lacks its start or length."},
    {"cabx-hash-algorithm", N, "Data hash with algorithm \"{*}\": not checked."},
    {"cabx-exclusion-outside", E, "A data hash exclusion ({n}, {n} bytes) lies outside the file."},
    {"cabx-data-hash", I, "data hash: SHA-256 of the file outside {n} excluded {range|ranges}"},
    {"cabx-hash-read-error", E, "The file could not be read for its data hash."},
    {"cabx-hash-ok", I, "The data hash matches the file."},
    {"cabx-hash-mismatch", E, "The data hash does not match the file: the image changed after it was signed."},
    {"cabx-signature-not-verified", I, "Claim signature and certificates: not verified (out of scope)."},

    // Extension chunks.
    {"chunk-examined-part", N, "Only the first {n} bytes of the chunk are examined."},
    {"ascii-number", I, "{pixel width|pixel height}: {*}"},
    {"ascii-number", I, "parameter {n}: {*}"},
    {"ascii-number-invalid", E, "{Pixel width|Pixel height} is empty (a number is required)."},
    {"ascii-number-invalid", E, "Parameter {n} is empty (a number is required)."},
    {"ascii-number-invalid", E, "{Pixel width|Pixel height} is not a valid number (\"{*}\" ends too soon)."},
    {"ascii-number-invalid", E, "Parameter {n} is not a valid number (\"{*}\" ends too soon)."},
    {"ascii-number-invalid", E, "{Pixel width|Pixel height} is not a valid number (\"{*}\", unexpected character at offset {n})."},
    {"ascii-number-invalid", E, "Parameter {n} is not a valid number (\"{*}\", unexpected character at offset {n})."},
    {"value-not-positive", E, "Value must be greater than 0 ({pixel width|pixel height})."},
    {"extension-name", I, "calibration name: \"{*}\""},
    {"extension-name", I, "unit name: \"{*}\""},
    {"scal-missing-unit", E, "Missing unit specifier."},
    {"scal-unit", I, "unit: {n} ({metre|radian})"},
    {"scal-missing-separator", E, "Missing zero byte between width and height."},
    {"field-not-terminated", E, "Calibration name not terminated by a zero byte."},
    {"pcal-too-short", E, "Chunk too short for x0, x1, equation type and parameter count."},
    {"pcal-range", I, "original range: x0 = {n}, x1 = {n}"},
    {"pcal-range-empty", E, "x0 and x1 must differ."},
    {"pcal-equation", I, "equation type: {n} ({*})"},
    {"pcal-wrong-parameter-count", E, "Equation type {n} takes {n} parameters, not {n}."},
    {"pcal-unknown-equation", E, "Unknown equation type {n}."},
    {"pcal-parameter-count", I, "parameters: {n}"},
    {"pcal-unit-control", W, "Unit name contains control characters."},
    {"pcal-wrong-parameter-count", E, "The chunk holds {n} parameters; the parameter count says {n}."},
    {"ster-mode", I, "mode: {n} ({cross|diverging}-fuse layout)"},
    {"ster-unknown-mode", E, "Unknown stereo mode {n} (must be 0 or 1)."},
    {"ster-sub-images", I, "sub-images: {n} pixels wide each, {n} columns of padding"},
    {"ster-width", E, "Image width {n} does not split into two sub-images (it would need {n} columns of padding, at most 7)."},
    {"gifg-disposal", I, "disposal method: {n}"},
    {"gifg-illegal-disposal", E, "Disposal method must be 0 to 7."},
    {"gifg-user-input", I, "user input flag: {n}"},
    {"gifg-illegal-user-input", E, "User input flag must be 0 or 1."},
    {"gifg-delay", I, "delay time: {n} ({f} s)"},
    {"gifx-too-short", E, "Chunk too short (at least 11 bytes: application identifier and code)."},
    {"gifx-application", I, "application identifier: \"{*}\""},
    {"gifx-application", I, "authentication code: {x} {x} {x}"},
    {"gifx-application", I, "application data: {n} bytes"},
    {"gift-deprecated", W, "gIFt is deprecated; GIF plain text should be converted to a text chunk."},
    {"gift-too-short", E, "Chunk too short (at least 24 bytes before the text)."},
    {"gift-field", I, "text grid: left {n}, top {n}, width {n}, height {n}"},
    {"gift-field", I, "character cell: {n} x {n}"},
    {"gift-field", I, "text: {n} bytes"},
    {"dsig-data", I, "digital signature: {n} bytes (not verified)"},
    {"dsig-unpaired", N, "The file has {n} dSIG chunks; they belong in pairs, one right after IHDR and one right before IEND."},
    {"frac-data", I, "fractal image parameters: {n} bytes (format never specified)"},
};

// The codes of the kinds a message list keeps (index: MessageHint).
constexpr std::string_view kHintCodes[] = {"", "text-line", "text-keyword"};

// --- Matching ---

// A template cut into pieces: literals and placeholders.
struct Piece {
  // Four functions read these kinds: Compile chooses one from the text between the braces,
  // MatchFrom consumes text by it, FirstBytes says which bytes it can begin with, and ShownPattern
  // prints it. A new kind needs a case in each of them. If FirstBytes lacked it, a pattern
  // beginning with that kind would land in no bucket and would not be tried, however well
  // MatchFrom handled it.
  enum Kind : uint8_t { Literal, Integer, HexDigits, Decimal, Type, Numbers, Any, OneOf } What;
  // A view into the pattern, not a copy, so the pattern's characters must outlive the piece. For
  // the table they are string literals, which last as long as the program. The kinds other than
  // Literal and OneOf also carry their placeholder letter here, which matching does not read.
  std::string_view Text;  // the literal, or the words of OneOf separated by '|'
};

// A table row together with its pattern already cut up, so that a lookup does not parse patterns
// again. It can be moved within a vector without harm: the row is held by pointer and the pieces
// view the pattern's characters, and neither lies inside this struct.
struct Compiled {
  // Points into kTemplates and is not owned. The severity set and the code of a match are read
  // through it.
  const MessageTemplate* Source;
  // In pattern order. FirstBytes and the sort of the buckets read element 0 without a test, so a
  // row's pattern must not be empty: an empty one compiles to no pieces at all.
  std::vector<Piece> Pieces;
};

// Alternates between literal runs and placeholders. "CRC ok ({x})." has its brace at 8, so the
// first round stores the literal "CRC ok (" and sets at to 8. The second finds the closing brace
// at 10, stores a HexDigits piece and sets at to 11. The third finds no further brace and stores
// the rest, ").", as a literal. Each '{' needs its '}', and there is no escape, so a pattern
// cannot hold a brace as plain text.
std::vector<Piece> Compile(std::string_view pattern) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    // When the next brace is not right here, there is literal text before it, or after the last
    // placeholder. The test also means that no empty literal is stored, not even between two
    // adjacent placeholders; FirstBytes relies on that when it reads the first character of a
    // literal.
    if (open != at) {
      // Without another brace, find returns npos, which has to become the pattern's length before
      // the subtraction below is done with it.
      const std::size_t end = open == std::string_view::npos ? pattern.size() : open;
      pieces.push_back({Piece::Literal, pattern.substr(at, end - at)});
      at = end;
      continue;
    }
    // The search starts at the opening brace, so it finds the nearest closing one; placeholders do
    // not nest. The jump to close + 1 at the end of the round depends on there being one.
    const std::size_t close = pattern.find('}', open);
    const std::string_view inner = pattern.substr(open + 1, close - open - 1);
    // OneOf is the default that the tests below replace for the six reserved names. A name they do
    // not know stays a list of words: {chunk|chunks} is meant so, but a mistyped letter such as
    // {d} would become a list of one word and match just the letter d in a message.
    Piece piece{Piece::OneOf, inner};
    if (inner == "n") piece.What = Piece::Integer;
    if (inner == "x") piece.What = Piece::HexDigits;
    if (inner == "f") piece.What = Piece::Decimal;
    if (inner == "t") piece.What = Piece::Type;
    if (inner == "l") piece.What = Piece::Numbers;
    // The star is compared as a whole name, like the letters above, so the lists {R|G|B} and {X|Y}
    // are not taken for placeholders although their words are single letters.
    if (inner == "*") piece.What = Piece::Any;
    pieces.push_back(piece);
    // Steps past the closing brace, so the next round begins with the character after it, or ends
    // the loop when the pattern closes with a placeholder, as "contents: {*}" does.
    at = close + 1;
  }
  return pieces;
}

// Plain comparisons in place of the C library's isdigit, whose argument must not be a negative
// char. Message texts may hold bytes above 127, which are negative where char is signed; here they
// are simply not digits.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Upper case alone, which is how Hex and HexField write their digits. A text with lower-case hex
// digits does not match {x}. This also keeps the h in "{x}h at offset {n}" apart from the digits
// before it.
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
// ASCII letters only, whatever the locale. The ranges are the same ones that FirstBytes uses for a
// chunk type, and the two must stay alike.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the digit run that starts at `at`, 0 when there is none. `at` may equal the text's
// length, and the loop then does not run. Callers step over a minus sign first, since it is not
// counted here. The value of the number is not computed, so a run of any length is accepted
// without overflow.
std::size_t Digits(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

// Whether pieces[k..] match text[at..] whole. A text of the longest length a message keeps may
// have been cut (`cut`): it matches when it ends anywhere inside the template.
bool MatchFrom(const std::vector<Piece>& pieces, std::size_t k, std::string_view text, std::size_t at, bool cut) {
  // Tested before the pieces are, so a cut text may stop between two pieces or in the middle of a
  // placeholder. A long tag in the language tag message can lose its closing quote to the length
  // limit: {*} takes the tag up to the end of the text, and the call for the closing quote returns
  // true here.
  if (cut && at == text.size()) return true;
  // With no pieces left the text must be used up as well. This is what makes a match cover the
  // whole text: the pattern "X offset: 5" would not match "X offset: 5 pixels", and the row for
  // the longer wording gets its turn instead.
  if (k == pieces.size()) return at == text.size();
  const Piece& p = pieces[k];
  // `at` is at most the text's length, which substr accepts, so at the end of the text rest is
  // empty. The cases below have to allow for that before they look at its first character.
  const std::string_view rest = text.substr(at);
  switch (p.What) {
    case Piece::Literal:
      // A literal can match in just one way, so there is nothing to try again when the pieces
      // after it fail. The false goes back to the nearest caller that has another choice, such as
      // a shorter {x} or a longer {*}.
      if (rest.starts_with(p.Text)) return MatchFrom(pieces, k + 1, text, at + p.Text.size(), cut);
      // A cut text may end inside a literal. If the limit fell after "examin" in a literal that
      // goes on with "examined.", rest is a beginning of the literal and counts as a match. In a
      // text below the limit the same ending is a mismatch.
      return cut && p.Text.starts_with(rest);
    case Piece::Integer: {
      // Testing for an empty rest comes first, because a text may end just where the number should
      // begin. The minus is optional, as in "X offset: -5 pixels", where sign is 1 and one digit
      // follows.
      const std::size_t sign = !rest.empty() && rest[0] == '-' ? 1 : 0;
      const std::size_t n = Digits(text, at + sign);
      // At least one digit is needed, so a lone minus is no number. The whole run is taken and no
      // digit is given back, so a pattern must not put a literal that starts with a digit, or
      // another number, straight after {n}: the run would swallow its beginning and the match
      // would fail.
      return n > 0 && MatchFrom(pieces, k + 1, text, at + sign + n, cut);
    }
    case Piece::HexDigits: {
      // Counts the longest run of hex digits. In "CRC ok (1A2B3C4D)." it stops at the parenthesis
      // with n = 8, and the first try, with all eight digits, already succeeds.
      std::size_t n = 0;
      while (n < rest.size() && IsHexDigit(rest[n])) ++n;
      // A literal that follows may begin with a hex letter: give digits back.
      for (; n > 0; --n)
        if (MatchFrom(pieces, k + 1, text, at + n, cut)) return true;
      // Reached when there was no hex digit at all, or when no length from the longest down to 1
      // let the remaining pieces match. Length 0 is not tried, so {x} does not stand for an empty
      // text.
      return false;
    }
    case Piece::Decimal: {
      // In "image gamma: 0.45455" the number starts at 13. Here sign is 0 and n becomes 1 for the
      // leading 0. The next character is a point with a digit after it, so the fraction's five
      // digits are taken and matching goes on at 13 + 1 + 1 + 5 = 20, the end of the text.
      const std::size_t sign = !rest.empty() && rest[0] == '-' ? 1 : 0;
      const std::size_t n = sign + Digits(text, at + sign);
      // No digit after the optional sign, so this is no number. n counts the sign too, which is
      // why it is compared with sign and not with 0.
      if (n == sign) return false;
      // The separator is the user's: any one character that digits follow.
      if (at + n + 1 < text.size() && !IsDigit(text[at + n]) && IsDigit(text[at + n + 1]) &&
          MatchFrom(pieces, k + 1, text, at + n + 1 + Digits(text, at + n + 1), cut))
        return true;
      // The form without a fraction, as in "image gamma: 1". It also serves where punctuation
      // follows the number: in "x = 1, y = 0" the comma after the 1 has a space behind it, not a
      // digit, so it is not taken for a separator and is left for the literal ", y = ".
      return MatchFrom(pieces, k + 1, text, at + n, cut);
    }
    case Piece::Type:
      // The size has to be tested first, since begin() + 4 must not pass the end of a shorter
      // rest. Exactly four ASCII letters are taken, in either case. A type written with other
      // characters does not match {t}.
      if (rest.size() < 4 || !std::all_of(rest.begin(), rest.begin() + 4, IsLetter)) return false;
      // The type has a fixed length, so there is one way to go on. In "PLTE chunk must be before
      // IDAT chunks." the first {t} moves four characters ahead and leaves the literal that begins
      // with a space.
      return MatchFrom(pieces, k + 1, text, at + 4, cut);
    // A row of numbers set apart by spaces, taken as one run. As the run is not shortened again, a
    // literal after {l} must not begin with a digit or a space. The one pattern that uses it is
    // {l} alone.
    case Piece::Numbers: {
      std::size_t n = 0;
      // Remembers whether the run held a digit. Leading spaces are allowed, so a row padded for
      // alignment matches, but a text of nothing but spaces must not pass for a row of numbers.
      bool digit = false;
      while (n < rest.size() && (IsDigit(rest[n]) || rest[n] == ' ')) digit = IsDigit(rest[n++]) || digit;
      // The run must hold a digit and the pieces after it must match. For the pattern {l} there
      // are none, so a text such as "12 bytes of text" fails here: the run ends before the b,
      // which is not the end of the text.
      return digit && MatchFrom(pieces, k + 1, text, at + n, cut);
    }
    case Piece::Any:
      // Tries the shortest stretch first, then one character more each time, down to the whole
      // rest. For the pattern unit name: "{*}" and the text unit name: "m", `at` is 12: with end
      // 12 the closing quote does not fit the m, with end 13 it does and the text is used up. A
      // quote inside the name does no harm, as the end-of-text test fails there and the loop goes
      // on. The bound is inclusive so that {*} may be empty or take everything.
      for (std::size_t end = at; end <= text.size(); ++end)
        if (MatchFrom(pieces, k + 1, text, end, cut)) return true;
      // For a cut text this is not reached, since the last round, with end at the text's length,
      // succeeds at once. A cut text that gets as far as a {*} therefore matches the pattern,
      // whatever literals would come after.
      return false;
    case Piece::OneOf: {
      // A copy of the view that is shortened from the front word by word. The piece belongs to the
      // shared Index and stays as it is.
      std::string_view words = p.Text;
      while (true) {
        // find gives npos when no bar is left; min turns that into the length, which marks the
        // last word. For "chunk|chunks" bar is 5 at first, and removing 6 characters leaves
        // "chunks". There bar is 6, the length, so this word is the last.
        const std::size_t bar = std::min(words.find('|'), words.size());
        const std::string_view word = words.substr(0, bar);
        // A word that fits is not final: the pieces after it must match too. With {chunk|chunks}
        // and the text "chunks." the word "chunk" fits, but the literal "." then meets the s and
        // fails, so the loop goes on to "chunks". That is why a word may be the beginning of
        // another one in either order.
        if (rest.starts_with(word) && MatchFrom(pieces, k + 1, text, at + word.size(), cut)) return true;
        // The counterpart of the test for literals: a cut text that ends inside one of the words.
        // rest cannot be empty here when cut is set, because the test at the top has already
        // accepted a text that is used up.
        if (cut && word.starts_with(rest)) return true;
        // Checked after the last word was tried, not before, so that the last word counts as well.
        if (bar == words.size()) return false;
        // Drops the word and its bar. Spaces at the start of the next word stay, and they matter:
        // "  Red X" and " Blue X" are padded in the messages, and the pattern lists them with the
        // same padding.
        words.remove_prefix(bar + 1);
      }
    }
  }
  // Each case above returns, so no kind of the enum leads here. It gives the function a value on
  // the path after the switch.
  return false;
}

// The bytes a text matched by `pieces` can begin with.
std::array<bool, 256> FirstBytes(const std::vector<Piece>& pieces) {
  // Starts with no byte allowed. The result decides which buckets a pattern goes into, so it must
  // hold at least the bytes that MatchFrom accepts at the start. One byte too many costs a useless
  // try; one too few hides the pattern from texts that begin with it.
  std::array<bool, 256> first{};
  // The first piece alone decides, because each kind except {*} takes at least one character,
  // given that a list at the start of a pattern has no empty word. There must be a first piece.
  const Piece& p = pieces[0];
  auto range = [&first](char from, char to) {
    // Both ends are included, so range('-', '-') sets a single byte. The counter is an int, which
    // can pass the highest char value and end the loop. The cast to uint8_t keeps the index
    // between 0 and 255.
    for (int c = from; c <= to; ++c) first[static_cast<uint8_t>(c)] = true;
  };
  switch (p.What) {
    // Compile stores no empty literal, so there is a first character. "The {*} decompresses to
    // more than {n} bytes" is filed under T alone.
    case Piece::Literal: first[static_cast<uint8_t>(p.Text[0])] = true; break;
    case Piece::Integer:
    // Integers and decimal numbers begin alike, with a digit or the minus sign that MatchFrom
    // accepts for both. Without the minus, a pattern that starts with a number would not be found
    // for a negative one.
    case Piece::Decimal: range('0', '9'); range('-', '-'); break;
    // The same set as IsHexDigit, upper case only. If one of them is widened, the other has to
    // follow.
    case Piece::HexDigits: range('0', '9'); range('A', 'F'); break;
    // Sets 52 bytes, so a pattern such as "{t} chunk must be before {t} {chunk|chunks}." stands in
    // 52 buckets. Which chunk types exist does not matter here.
    case Piece::Type: range('A', 'Z'); range('a', 'z'); break;
    // The space belongs here because a row of numbers may be padded at its start. {l} thus goes
    // into eleven buckets, those of the ten digits and that of the space.
    case Piece::Numbers: range('0', '9'); range(' ', ' '); break;
    // {*} may take any character or none, so a pattern that begins with it has to be tried for
    // each first byte.
    case Piece::Any: first.fill(true); break;
    case Piece::OneOf:
      // Walks the words as MatchFrom does. {Keyword|Palette name|Profile name|Calibration
      // name|Unit name} sets K, P, C and U; two words share the P, which is set twice without
      // effect.
      for (std::string_view words = p.Text;;) {
        const std::size_t bar = std::min(words.find('|'), words.size());
        // An empty word has no first character to read, so it adds no byte. A list that opens a
        // pattern should therefore hold no empty word.
        if (bar > 0) first[static_cast<uint8_t>(words[0])] = true;
        if (bar == words.size()) break;
        words.remove_prefix(bar + 1);
      }
      break;
  }
  return first;
}

// The templates indexed for lookup: texts without placeholders by their whole text, the others
// by the bytes they can begin with, those with the longest leading literal first.
struct Index {
  // In the order of kTemplates, fixed and placeholder rows together. The other members refer to it
  // by position, so nothing may be removed or reordered once they are filled.
  std::vector<Compiled> All;
  // Whole fixed texts and the positions in All that carry them. The value is a list so that one
  // wording can serve under different codes when their severities differ. The keys are views of
  // the pattern literals and need no storage of their own.
  std::unordered_map<std::string_view, std::vector<std::size_t>> Exact;
  // One list of positions in All for each value of a text's first byte. A pattern may stand in
  // many of them. It saves a lookup from trying each placeholder pattern in the table.
  std::array<std::vector<std::size_t>, 256> ByFirstByte;
  // Finds the description of a code for FindMessageEntry. The pointers lead into kEntries, which
  // exists for the whole run.
  std::unordered_map<std::string_view, const MessageEntry*> Codes;

  // The order of the steps counts: All must be complete before positions in it are filed, and the
  // buckets must be full before they are sorted. The codes do not depend on the others.
  Index() {
    All.reserve(std::size(kTemplates));
    // The loop variable is a reference, so &t is the address of the row in kTemplates. With a copy
    // it would point at a local that is gone after the round.
    for (const MessageTemplate& t : kTemplates) All.push_back({&t, Compile(t.Pattern)});
    for (std::size_t i = 0; i < All.size(); ++i) {
      const std::vector<Piece>& pieces = All[i].Pieces;
      // A single literal is a text without placeholders. The kind has to be tested along with the
      // count, since {l} is also a single piece and must go to the buckets.
      if (pieces.size() == 1 && pieces[0].What == Piece::Literal) {
        Exact[pieces[0].Text].push_back(i);
        // Fixed texts stay out of the buckets, which keeps those short. The price is that a fixed
        // text that was cut is in neither place as it stands, so MessageCode looks for it in a
        // separate pass at the end.
        continue;
      }
      const std::array<bool, 256> first = FirstBytes(pieces);
      // Positions are appended in rising order, so each bucket starts out in table order. The
      // stable sort below builds on that.
      for (std::size_t b = 0; b < 256; ++b)
        if (first[b]) ByFirstByte[b].push_back(i);
    }
    // The length of the text a pattern demands right at its start, and 0 when it begins with a
    // placeholder. Those patterns therefore come last in their buckets.
    auto literalLength = [this](std::size_t i) {
      const Piece& p = All[i].Pieces[0];
      return p.What == Piece::Literal ? p.Text.size() : 0;
    };
    // The first match wins, so the stricter pattern has to be tried first. Under T, "The complete
    // uncompressed image requires " has 41 leading characters and goes before "The " with 4, whose
    // {*} could otherwise take a cut text that belongs to a stricter row. The sort is stable: rows
    // with equal lengths, as all those that begin with a placeholder, keep the order of the table,
    // so moving such rows there can change which one is found.
    for (auto& bucket : ByFirstByte)
      std::stable_sort(bucket.begin(), bucket.end(), [&](std::size_t a, std::size_t b) { return literalLength(a) > literalLength(b); });
    // emplace leaves an existing key alone, so if a code stood in kEntries twice, the first row
    // would be the one found.
    for (const MessageEntry& e : kEntries) Codes.emplace(e.Code, &e);
  }
};

// The one way to the Index. The reference stays valid until the program ends, and it is const, so
// callers cannot disturb the positions that its members share.
const Index& TheIndex() {
  // Built by the first call, not at program start, so a run that looks up no code does not pay for
  // compiling the table. The language guarantees that a local static is initialised once even when
  // several threads arrive together; the others wait until it is ready.
  static const Index index;
  return index;
}

// Severities is a set with one bit for each severity, so a row can allow more than one. A row with
// E | N, like chunk-output-cut, is accepted for an error and for a notice, but not for a warning
// with the same text.
bool HasSeverity(const MessageTemplate& t, Severity severity) { return ((t.Severities >> severity) & 1u) != 0; }

}  // namespace

// A view of the constant table in its own order, which stays valid for the whole run. It does not
// need the Index and does not build it.
std::span<const MessageEntry> MessageEntries() { return kEntries; }
// The rows as written, with their placeholders still in braces. ShownPattern turns such a pattern
// into a form for readers.
std::span<const MessageTemplate> MessageTemplates() { return kTemplates; }

// The code must be spelled exactly as in kEntries, case included. Callers have to expect null,
// which is the answer for a code without a description there.
const MessageEntry* FindMessageEntry(std::string_view code) {
  const auto& codes = TheIndex().Codes;
  const auto it = codes.find(code);
  // The pointer leads into the constant table and not into the map, so it may be kept for as long
  // as the caller likes.
  return it == codes.end() ? nullptr : it->second;
}

// Goes from the strictest test to the loosest: the whole text of a fixed message, then the
// patterns for its first byte, then, for a cut text, the beginnings of fixed messages. For "CRC ok
// (1A2B3C4D)." the first finds nothing, and the bucket of C leads to the crc-ok row, provided the
// severity is SevInfo. The same text with another severity is not taken by that row.
std::string_view MessageCode(Severity severity, std::string_view text) {
  const Index& index = TheIndex();
  // A fixed text that is found but allows other severities does not end the search. The lookup
  // goes on to the patterns, since one with placeholders may cover the same words at this
  // severity.
  if (const auto it = index.Exact.find(text); it != index.Exact.end())
    for (std::size_t i : it->second)
      if (HasSeverity(*index.All[i].Source, severity)) return index.All[i].Source->Code;
  // Must come before the first character is read below. An empty text fits no pattern in the
  // table.
  if (text.empty()) return UnknownMessageCode;
  // A text at the limit may be complete or may have lost its end; the two cannot be told apart by
  // length, so both are matched in the lenient way. A shorter text was not cut and has to match a
  // pattern to its last character.
  const bool cut = text.size() >= MaxMessageLength;
  // The cast is needed because char may be signed: a first byte above 127 would otherwise become a
  // negative number, and then a huge index. With it the index lies between 0 and 255, one for each
  // bucket.
  for (std::size_t i : index.ByFirstByte[static_cast<uint8_t>(text[0])]) {
    const Compiled& c = index.All[i];
    // The severity is compared first because it is a single bit test, while MatchFrom may try many
    // splits of the text. The search stops at the first row that passes both, so the order of the
    // bucket decides between patterns that would both match.
    if (HasSeverity(*c.Source, severity) && MatchFrom(c.Pieces, 0, text, 0, cut)) return c.Source->Code;
  }
  // Fixed messages are not in the buckets, and a cut one no longer equals its key in Exact. This
  // pass goes through the whole table and asks whether a fixed message begins with the text. It
  // comes last, so a pattern with placeholders that accepts the cut text is preferred.
  if (cut) {
    // A cut text of a fixed message: it begins one.
    for (const Compiled& c : index.All)
      if (HasSeverity(*c.Source, severity) && c.Pieces.size() == 1 && c.Pieces[0].Text.starts_with(text)) return c.Source->Code;
  }
  // No row fits in wording and severity together. That is an ordinary result for the caller, not a
  // failure.
  return UnknownMessageCode;
}

// The form for a stored message. It prefers the hint kept with the message to its wording: a line
// of text or a keyword quoted from a file can say anything, even the words of another message, so
// its text is no guide to its code.
std::string_view MessageCode(const Message& message) {
  // The hint serves as an index into kHintCodes, so the order of that array must follow the values
  // of MessageHint. A hint inserted in the middle would shift the codes of those after it.
  const auto hint = static_cast<std::size_t>(message.Hint);
  // 0 stands for no hint, and its entry in the array is just a filler. A value beyond the array is
  // not used as an index either; such a message is looked up by its text, so a hint added without
  // an entry here still gives an answer.
  if (hint != 0 && hint < std::size(kHintCodes)) return kHintCodes[hint];
  // The mask keeps the two lowest bits, so the severity is 0 to 3 whatever else the stored byte
  // holds, and the shift in HasSeverity stays within the four severity bits of a row.
  return MessageCode(static_cast<Severity>(message.Severity & 3u), message.Text);
}

// Prints a pattern for a reader. "{t} chunk must be before {t} {chunk|chunks}." becomes "TYPE
// chunk must be before TYPE (chunk|chunks).", and "filter #{n}:  {n} = {f}%" becomes "filter #N:
// N = X.Y%". The result is for display and cannot be compiled again, because the braces are gone.
std::string ShownPattern(std::string_view pattern) {
  std::string shown;
  // Uses the same cutting as the matcher, so what is shown agrees with what is matched. The
  // pattern is compiled anew on each call and need not come from the table, but it must close its
  // braces. An empty pattern gives an empty string.
  for (const Piece& p : Compile(pattern)) {
    switch (p.What) {
      case Piece::Literal: shown += p.Text; break;
      case Piece::Integer: shown += "N"; break;
      case Piece::HexDigits: shown += "HEX"; break;
      // The point is part of the notation only. In a real message the character there is the
      // separator of the user's settings, and a whole number without a fraction matches as well.
      case Piece::Decimal: shown += "X.Y"; break;
      case Piece::Type: shown += "TYPE"; break;
      // Stands for one number or more, since a row with a single number matches {l} too.
      case Piece::Numbers: shown += "N N ..."; break;
      // Looks the same as three dots written in a literal, so the shown form does not tell the two
      // apart.
      case Piece::Any: shown += "..."; break;
      case Piece::OneOf:
        // Parentheses take the place of the braces, and the bars between the words stay. Padding
        // inside the words is kept, so a list that begins with "  Red" shows its two spaces after
        // the parenthesis.
        shown += '(';
        shown += p.Text;
        shown += ')';
        break;
    }
  }
  return shown;
}

}  // namespace quillet
