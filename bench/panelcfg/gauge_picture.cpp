/*
** Other gauges' pictures read from their files: a module's records followed by
** address through its section table (never mapped, relocated or run), an XML
** gauge's first image. Each read is bounded by the bytes it comes from.
*/
#include "bench/panelcfg/gauge_picture.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "bench/base/strings.h"
#include "bench/load/pe_check.h"
#include "bench/panelcfg/bitmap.h"
#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

namespace {

/* Bounds of the host's own walks (bench/load/image_check.cpp). */
constexpr unsigned kMaxGauges = 64;
// This also bounds the cost of the loop check in module_picture(), which searches every element
// seen so far for each new one.
constexpr unsigned kMaxElements = 1024;
constexpr unsigned kMaxNameBytes = 256;
constexpr unsigned kMaxEntries = 4096; /* of one resource directory */
constexpr uint32_t kModuleId = 0x13;
constexpr uint32_t kStaticImage = 0;
constexpr uint32_t kRtBitmap = 2;
/* 32-bit record layouts, the host's field offsets */
constexpr uint32_t kLinkageGauges = 24;      /* GAUGESLINKAGE::gauge_table */
constexpr uint32_t kHeaderName = 4;          /* GAUGEHDR::gauge_name */
constexpr uint32_t kHeaderElements = 8;      /* GAUGEHDR::elements_list */
constexpr uint32_t kElementResource = 4;     /* ELEMENT_HEADER::resource_id */
constexpr uint32_t kElementPosition = 8;     /* ELEMENT_HEADER::position */
constexpr uint32_t kElementNext = 40;        /* ELEMENT_HEADER::next_element */
// Once at() has accepted all 60 bytes of an element, the reads at offsets 0, 4, 8, 12 and 40 are
// known to succeed, so module_picture() dereferences them without a test.
constexpr uint32_t kElementHeaderBytes = 60; /* sizeof(ELEMENT_HEADER) */

GaugePicture box(std::string reason) { return GaugePicture{std::nullopt, "", std::move(reason)}; }

// Upper-case hex with at least four digits: 5 gives "0x0005" and 0x12345 gives "0x12345". The loop
// runs once even for zero, so there is a digit to pad.
std::string hex(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  while (s.size() < 4) s.insert(s.begin(), '0');
  return "0x" + s;
}

/* A PE file read by address: pe_problem() has checked its headers and sections. */
class PeFile {
 public:
  // The reads here index the file without a bounds check, so pe_problem() must have passed on the
  // same bytes before a PeFile is built.
  explicit PeFile(std::span<const uint8_t> f) : f_(f) {
    const uint32_t nt = u32f(0x3C);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const uint64_t opt = uint64_t(nt) + 24;
    image_base_ = u32f(opt + 28);
    headers_ = u32f(opt + 60);
    // The count comes from the file, so the loop also stops at the 16 slots of dirs_. Directories
    // the file does not list keep rva 0, which export_rva() and resource() take as absent.
    const uint32_t ndirs = u32f(opt + 92);
    for (uint32_t d = 0; d < ndirs && d < 16; ++d)
      dirs_[d] = {u32f(opt + 96 + 8 * d), u32f(opt + 100 + 8 * d)};
    // The section table starts where the optional header ends, and that header's length is itself
    // a field of the file header. Each section record is 40 bytes.
    const uint64_t table = opt + u16f(nt + 20);
    for (unsigned i = 0; i < u16f(nt + 6); ++i) {
      const uint64_t s = table + uint64_t(i) * 40;
      sections_.push_back({u32f(s + 12), u32f(s + 20), u32f(s + 16)});
    }
  }

  struct Dir {
    uint32_t rva = 0, size = 0;
  };
  Dir dir(int d) const { return dirs_[d]; }

  /* The file offset of [rva, rva + n), where one section (or the headers) holds
     all of it in the file. */
  std::optional<uint64_t> at(uint64_t rva, uint64_t n) const {
    // The headers lie at the same offset in the file as in the image, so the address is returned
    // as it is. The sum is made in 64 bits, where a 32-bit address plus a 32-bit size cannot wrap.
    if (rva + n <= headers_ && rva + n <= f_.size()) return rva;
    // Compared by subtraction, so no sum can overflow. With vaddr 0x1000, raw_offset 0x400 and
    // raw_size 0x200, four bytes at 0x1010 are 0x10 into the section and come from file offset
    // 0x410. Addresses past raw_size have no bytes in the file and give none.
    for (const Section& s : sections_)
      if (rva >= s.vaddr && rva - s.vaddr <= s.raw_size && n <= s.raw_size - (rva - s.vaddr))
        return s.raw_offset + (rva - s.vaddr);
    return std::nullopt;
  }
  std::optional<uint32_t> u32(uint64_t rva) const {
    auto o = at(rva, 4);
    if (!o) return std::nullopt;
    return u32f(*o);
  }
  std::optional<uint16_t> u16(uint64_t rva) const {
    auto o = at(rva, 2);
    if (!o) return std::nullopt;
    return u16f(*o);
  }
  /* an address the module's records hold, as an address in its image */
  std::optional<uint32_t> rva_of(uint32_t va) const {
    // The module is never relocated, so its records still hold addresses based on the preferred
    // image base; taking that away gives the form at() expects. An address below the base would
    // wrap, so it gives none.
    if (va < image_base_) return std::nullopt;
    return va - image_base_;
  }
  std::optional<std::string> string(uint64_t rva, size_t limit) const {
    std::string s;
    // Each byte is looked up on its own, because the length is unknown until the zero is met. The
    // zero must come within `limit` bytes, so a limit of 256 admits at most 255 characters; a
    // longer or cut-off string gives none, not a shortened one.
    for (size_t i = 0; i < limit; ++i) {
      auto o = at(rva + i, 1);
      if (!o) return std::nullopt;
      const uint8_t c = f_[static_cast<size_t>(*o)];
      if (c == 0) return s;
      s += static_cast<char>(c);
    }
    return std::nullopt;
  }
  // Takes a file offset that at() returned for at least n bytes, not an image address, and checks
  // nothing itself. The result is a view into the file's bytes, not a copy.
  std::span<const uint8_t> bytes(uint64_t offset, uint64_t n) const {
    return f_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n));
  }

 private:
  struct Section {
    uint32_t vaddr, raw_offset, raw_size;
  };
  uint16_t u16f(uint64_t o) const {
    return static_cast<uint16_t>(f_[static_cast<size_t>(o)] | f_[static_cast<size_t>(o + 1)] << 8);
  }
  uint32_t u32f(uint64_t o) const { return u16f(o) | uint32_t(u16f(o + 2)) << 16; }

  std::span<const uint8_t> f_;
  uint32_t image_base_ = 0, headers_ = 0;
  Dir dirs_[16]{};
  std::vector<Section> sections_;
};

/* The export of that name, as an address in the image. */
std::optional<uint32_t> export_rva(const PeFile& pe, std::string_view name) {
  const PeFile::Dir d = pe.dir(0);
  // These reads come before the test for rva 0 below; with no export directory they merely read
  // from the headers or give none, and the results are dropped.
  auto nfunctions = pe.u32(uint64_t(d.rva) + 20), nnames = pe.u32(uint64_t(d.rva) + 24),
       functions = pe.u32(uint64_t(d.rva) + 28), names = pe.u32(uint64_t(d.rva) + 32),
       ordinals = pe.u32(uint64_t(d.rva) + 36);
  if (d.rva == 0 || !nfunctions || !nnames || !functions || !names || !ordinals) return std::nullopt;
  // A linear search, so it does not depend on the names being sorted. The count is the file's own
  // claim, hence the second bound.
  for (uint32_t i = 0; i < *nnames && i < kMaxEntries; ++i) {
    auto n = pe.u32(uint64_t(*names) + 4 * uint64_t(i));
    if (!n) return std::nullopt;
    // A name that cannot be read compares unequal to any string, so it is passed over and the
    // search goes on.
    if (pe.string(*n, kMaxNameBytes) != std::string(name)) continue;
    // The name's index selects a 16-bit entry in the ordinal table, and that entry, not the name's
    // index, selects the function. If name 3 holds ordinal 5, the address is read at functions +
    // 20.
    auto ordinal = pe.u16(uint64_t(*ordinals) + 2 * uint64_t(i));
    if (!ordinal || *ordinal >= *nfunctions) return std::nullopt;
    return pe.u32(uint64_t(*functions) + 4 * uint64_t(*ordinal));
  }
  return std::nullopt;
}

/* The data of resource (type, id) in its first language: file offset and size. */
std::optional<std::pair<uint64_t, uint32_t>> resource(const PeFile& pe, uint32_t type, uint32_t id) {
  const PeFile::Dir root = pe.dir(2);
  if (root.rva == 0) return std::nullopt;
  /* the subdirectory or data entry of `key` in the directory at `offset`; key none: the first */
  auto entry = [&](uint32_t offset, std::optional<uint32_t> key) -> std::optional<uint32_t> {
    // A directory is a 16-byte header, whose last two fields count the named and the numbered
    // entries, followed by 8-byte entries of both kinds in one run.
    auto named = pe.u16(uint64_t(root.rva) + offset + 12), ids = pe.u16(uint64_t(root.rva) + offset + 14);
    if (!named || !ids) return std::nullopt;
    const uint32_t count = uint32_t(*named) + *ids;
    for (uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
      const uint64_t e = uint64_t(root.rva) + offset + 16 + uint64_t(i) * 8;
      auto name = pe.u32(e), target = pe.u32(e + 4);
      if (!name || !target) return std::nullopt;
      // A set high bit means the entry is named by a string, and its low bits could otherwise be
      // mistaken for an id. Without a key the first entry is taken, whichever kind it is.
      if (!key || (!(*name & 0x80000000u) && *name == *key)) return *target;
    }
    return std::nullopt;
  };
  // Three levels are walked: type, id, language. The high bit of a target marks a subdirectory, so
  // it must be set after the first two levels and clear after the last. The remaining bits are an
  // offset from the resource root, not from the current directory.
  auto types = entry(0, type);
  if (!types || !(*types & 0x80000000u)) return std::nullopt;
  auto names = entry(*types & 0x7FFFFFFFu, id);
  if (!names || !(*names & 0x80000000u)) return std::nullopt;
  auto language = entry(*names & 0x7FFFFFFFu, std::nullopt);
  if (!language || (*language & 0x80000000u)) return std::nullopt;
  // The data entry is found by its offset from the root, but the address it holds is one in the
  // image, so it goes through at() without the root added.
  auto rva = pe.u32(uint64_t(root.rva) + *language), size = pe.u32(uint64_t(root.rva) + *language + 4);
  if (!rva || !size) return std::nullopt;
  auto offset = pe.at(*rva, *size);
  if (!offset) return std::nullopt;
  return std::pair{*offset, *size};
}

/* A bitmap resource (a DIB without its file header) as a BMP file's bytes. */
Result<std::vector<uint8_t>> dib_as_bmp(std::span<const uint8_t> dib) {
  // Reads without a bounds check. The size test below runs first in its condition, so the 40 bytes
  // these reads need are known to exist.
  auto u32 = [&](size_t o) {
    return uint32_t(dib[o]) | uint32_t(dib[o + 1]) << 8 | uint32_t(dib[o + 2]) << 16 |
           uint32_t(dib[o + 3]) << 24;
  };
  if (dib.size() < 40 || u32(0) < 40 || u32(0) > dib.size())
    return fail("its bitmap resource has no bitmap header");
  const uint32_t header = u32(0);
  const auto width = static_cast<int32_t>(u32(4)), height = static_cast<int32_t>(u32(8));
  // Widened before the sign is turned, since the lowest 32-bit value has no positive counterpart
  // in 32 bits. A negative height is valid in a DIB and means the rows run from the top down.
  const int64_t w = width < 0 ? -int64_t{width} : width, h = height < 0 ? -int64_t{height} : height;
  if (w == 0 || h == 0)
    return fail("its bitmap is " + std::to_string(w) + " x " + std::to_string(h) + ": no pixels");
  if (w > kMaxDesignUnits || h > kMaxDesignUnits)
    return fail("its bitmap is " + std::to_string(w) + " x " + std::to_string(h) + ", larger than " +
                std::to_string(kMaxDesignUnits) + " pixels a side");
  const unsigned bits = dib[14] | dib[15] << 8;
  const uint32_t compression = u32(16), used = u32(32);
  // A colour count of zero means the full palette for the depth: 16 entries at 4 bits, 256 at 8
  // bits, none above 8 bits.
  uint64_t palette = used != 0 ? used : bits <= 8 ? (uint64_t{1} << bits) : 0;
  if (palette > 256) palette = 256;
  // With a 40-byte header and compression 3, three 4-byte channel masks stand between the header
  // and the colours. Longer headers hold the masks inside themselves, so nothing is added for
  // them.
  const uint64_t masks = header == 40 && (compression == 3 || compression == 6) ? 12 : 0;
  std::vector<uint8_t> file{'B', 'M'};
  // Appends the low 32 bits, lowest byte first, as the BMP file header stores its numbers.
  auto put = [&](uint64_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(14 + dib.size());
  put(0);
  // Where the pixels begin, which the resource itself does not record. For a 40-byte header at 8
  // bits with a full palette this is 14 + 40 + 0 + 1024 = 1078.
  put(14 + header + masks + palette * 4);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

/* The bitmap drawn at (x, y) on a picture of its own size. */
GaugePicture picture_of(std::span<const uint8_t> bmp, int x, int y, std::string from) {
  auto image = decode_bitmap(bmp);
  if (!image) return box("its bitmap " + from + " " + image.why());
  /* a header of no width or height decodes to no pixels at all */
  if (image->width <= 0 || image->height <= 0 ||
      image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
    return box("its bitmap " + from + " has no pixels");
  // Nothing moves, so the decoded image is handed on without a second buffer.
  if (x == 0 && y == 0) return GaugePicture{std::move(*image), std::move(from), ""};
  Rgba8Image placed;
  placed.width = image->width;
  placed.height = image->height;
  // Starts fully transparent, so the strip uncovered by the shift stays clear.
  placed.rgba.assign(image->rgba.size(), 0);
  // Pixels shifted past an edge are dropped and the picture keeps its size. On a 100 x 50 bitmap
  // at (10, -2), row 2 lands on row 0, rows 0 and 1 vanish, and columns 90 to 99 fall off the
  // right.
  for (int row = 0; row < image->height; ++row) {
    // The offset can be any 32-bit value from a module's record, so the sum is made in 64 bits.
    const int64_t to = int64_t{row} + y;
    if (to < 0 || to >= image->height) continue;
    for (int col = 0; col < image->width; ++col) {
      const int64_t tx = int64_t{col} + x;
      if (tx < 0 || tx >= image->width) continue;
      std::memcpy(placed.rgba.data() + (static_cast<size_t>(to) * image->width + static_cast<size_t>(tx)) * 4,
                  image->rgba.data() + (static_cast<size_t>(row) * image->width + col) * 4, 4);
    }
  }
  return GaugePicture{std::move(placed), std::move(from), ""};
}

}  // namespace

// Goes from the exports to the linkage record, its gauge table, the matching header, the element
// chain and at last the bitmap resource. The first step that fails ends the walk, and its reason
// goes into the returned picture.
GaugePicture module_picture(std::span<const uint8_t> file, std::string_view gauge) {
  if (file.size() > kMaxGaugeFileBytes) return box("the file is larger than 64 MiB");
  if (std::string why = pe_problem(file); !why.empty()) return box("it is " + why);
  PeFile pe(file);
  auto linkage = export_rva(pe, "Linkage");
  // Either spelling is accepted, since a 32-bit C export may keep its leading underscore.
  if (!linkage) linkage = export_rva(pe, "_Linkage");
  if (!linkage || (!export_rva(pe, "ImportTable") && !export_rva(pe, "_ImportTable")))
    return box("it is a module of another interface (no Linkage and ImportTable exports)");
  auto id = pe.u32(*linkage);
  if (!id) return box("its linkage record lies outside the file");
  if (*id != kModuleId) return box("it is a module of another interface (its linkage is not of this host)");
  std::vector<std::string> names;
  std::optional<uint32_t> header;
  // The table is a run of addresses ended by a zero, which must stand among the first 64 entries.
  for (unsigned i = 0;; ++i) {
    auto entry = pe.u32(uint64_t(*linkage) + kLinkageGauges + 4 * uint64_t(i));
    if (!entry || i == kMaxGauges) return box("its gauge table runs out of the file or has no end");
    if (*entry == 0) break;
    auto h = pe.rva_of(*entry);
    // Each step runs only if the one before gave a value, so a single test of `name` covers the
    // header's address, the name's address and the text.
    auto name_va = h ? pe.u32(uint64_t(*h) + kHeaderName) : std::nullopt;
    auto name_rva = name_va ? pe.rva_of(*name_va) : std::nullopt;
    auto name = name_rva ? pe.string(*name_rva, kMaxNameBytes) : std::nullopt;
    if (!name) return box("gauge header " + std::to_string(i + 1) + " or its name lies outside the file");
    names.push_back(*name);
    // The first match wins, but the loop goes on: the remaining names are needed for the reason
    // below, and a broken later header still fails the whole module.
    if (!header && equal_nocase(*name, gauge)) header = *h;
  }
  if (!header) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return box("it has no gauge of that name (it has " + (list.empty() ? std::string("none") : list) + ")");
  }
  auto list_va = pe.u32(uint64_t(*header) + kHeaderElements);
  if (!list_va) return box("its gauge header lies outside the file");
  if (*list_va == 0) return box("its gauge has no elements");
  // The header points to a list of element addresses, so two reads are needed to reach the first
  // element: one for the list's address, one for its first entry.
  auto list = pe.rva_of(*list_va);
  auto first = list ? pe.u32(*list) : std::nullopt;
  if (!first) return box("its element list lies outside the file");
  std::vector<uint32_t> seen;
  for (uint32_t e_va = *first; e_va != 0;) {
    // A chain that returns to an earlier element would never reach a zero. For A, B, A the third
    // step finds A already in `seen` and stops.
    if (seen.size() == kMaxElements || std::find(seen.begin(), seen.end(), e_va) != seen.end())
      return box("its element chain does not end");
    seen.push_back(e_va);
    auto e = pe.rva_of(e_va);
    if (!e || !pe.at(*e, kElementHeaderBytes))
      return box("element " + std::to_string(seen.size()) + " lies outside the file");
    const uint32_t kind = *pe.u32(*e), resource_id = *pe.u32(*e + kElementResource);
    const auto x = static_cast<int32_t>(*pe.u32(*e + kElementPosition)),
               y = static_cast<int32_t>(*pe.u32(*e + kElementPosition + 4));
    // The first static image decides the result. If its bitmap is missing or cannot be decoded,
    // the reason is returned and no later element is tried.
    if (kind == kStaticImage) {
      auto data = resource(pe, kRtBitmap, resource_id);
      const std::string from = "BITMAP " + hex(resource_id);
      if (!data) return box("its first static image's bitmap " + from + " is not among its resources");
      auto bmp = dib_as_bmp(pe.bytes(data->first, data->second));
      if (!bmp) return box(bmp.why());
      return picture_of(*bmp, x, y, from);
    }
    // The next field also points to a list, not to an element, so it is followed twice like the
    // header's; a null list ends the chain, and so does a list whose first entry is zero.
    const uint32_t next = *pe.u32(*e + kElementNext);
    if (next == 0) break;
    auto next_rva = pe.rva_of(next);
    auto n = next_rva ? pe.u32(*next_rva) : std::nullopt;
    if (!n) return box("the next-list of element " + std::to_string(seen.size()) + " lies outside the file");
    e_va = *n;
  }
  return box("its gauge has no static image");
}

namespace {

/* Field `index` of "W,H" (blanks around each allowed) as a size from 1 to
   kMaxDesignUnits, or none. */
std::optional<int> size_field(std::string_view text, size_t index) {
  // Exactly one comma is required, so "120" and "1,2,3" are refused for either index.
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view field = index == 0 ? text.substr(0, comma) : text.substr(comma + 1);
  while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
  while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.remove_suffix(1);
  int v = 0;
  // The number must fill the whole field: "12px" stops early and "" parses nothing, and both give
  // none. For "120, 80", index 1 is trimmed to "80" and gives 80. A value too large for int is
  // reported through `ec`.
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size() || v < 1 ||
      v > kMaxDesignUnits)
    return std::nullopt;
  return v;
}

}  // namespace

Result<std::string> first_image_name(std::string_view xml) {
  auto gauge = read_xml_gauge(xml);
  if (!gauge) return fail(gauge.why());
  return gauge->image;
}

// A single forward scan over the opening tags, with no tree built. It returns at the first
// <Image>, so whatever follows that tag is not examined.
Result<XmlGauge> read_xml_gauge(std::string_view xml) {
  /* a UTF-8 byte order mark; the gauges' XML is otherwise single-byte text */
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);
  bool root_seen = false;
  bool later = false, in_gauge = false; /* <SimBase.Document>, and in its <SimGauge.Gauge> */
  std::optional<std::pair<int, int>> size;
  size_t at = 0;
  auto is_name = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
  };
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    // Comments and CDATA sections are tested before the general "<!" case, because they may hold
    // '>' characters that would end the skip too early.
    if (xml.compare(at, 4, "<!--") == 0) {
      size_t end = xml.find("-->", at + 4);
      if (end == std::string_view::npos) return fail("a comment has no end");
      at = end + 3;
      continue;
    }
    if (xml.compare(at, 9, "<![CDATA[") == 0) {
      size_t end = xml.find("]]>", at + 9);
      if (end == std::string_view::npos) return fail("a CDATA section has no end");
      at = end + 3;
      continue;
    }
    if (xml.compare(at, 2, "<?") == 0 || xml.compare(at, 2, "<!") == 0 || xml.compare(at, 2, "</") == 0) {
      size_t end = xml.find('>', at);
      if (end == std::string_view::npos) return fail("a tag has no end");
      at = end + 1;
      continue;
    }
    size_t name_end = at + 1;
    while (name_end < xml.size() && is_name(xml[name_end])) ++name_end;
    const std::string_view tag = xml.substr(at + 1, name_end - at - 1);
    if (tag.empty()) return fail("a '<' opens no tag");
    // Only the first opening tag is held to this, and it also settles which of the two forms the
    // rest is read as.
    if (!root_seen && !equal_nocase(tag, "Gauge") && !equal_nocase(tag, "SimBase.Document"))
      return fail("its root element is <" + std::string(tag) + ">, not <Gauge>");
    if (!root_seen) later = equal_nocase(tag, "SimBase.Document");
    root_seen = true;
    /* the attributes up to the tag's end, values quoted either way */
    std::string name;
    bool has_name = false;
    size_t p = name_end;
    for (;;) {
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size()) return fail("a tag has no end");
      // `p` is left on the '>' or on the '/' of "/>"; the <Size> test below relies on this to tell
      // an open element from an empty one.
      if (xml[p] == '>' || xml.compare(p, 2, "/>") == 0) break;
      size_t key_end = p;
      while (key_end < xml.size() && is_name(xml[key_end])) ++key_end;
      if (key_end == p) return fail("a tag's attributes are malformed");
      const std::string_view key = xml.substr(p, key_end - p);
      p = key_end;
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size() || xml[p] != '=') return fail("attribute " + std::string(key) + " has no value");
      ++p;
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\''))
        return fail("attribute " + std::string(key) + " is not quoted");
      // The value ends at the same kind of quote that opened it, so the other kind, or a '>', may
      // stand inside it without ending the tag.
      const size_t close = xml.find(xml[p], p + 1);
      if (close == std::string_view::npos) return fail("attribute " + std::string(key) + " has no end");
      if (equal_nocase(key, "Name")) {
        name = std::string(xml.substr(p + 1, close - p - 1));
        has_name = true;
      }
      p = close + 1;
    }
    if (equal_nocase(tag, "SimGauge.Gauge")) in_gauge = true;
    // The first <Size> found once the gauge has been entered is the one used. An empty <Size/> has
    // no text to read and is passed over.
    if (in_gauge && !size && equal_nocase(tag, "Size") && xml[p] == '>') {
      /* <Size>W,H</Size>: the gauge's own size in the later form */
      const size_t end = xml.find('<', p + 1);
      // If no further '<' follows, the text is taken as empty, which size_field() refuses.
      const std::string_view text = xml.substr(p + 1, end == std::string_view::npos ? 0 : end - p - 1);
      auto w = size_field(text, 0), h = size_field(text, 1);
      if (!w || !h) return fail("its <Size> is no W,H from 1 to " + std::to_string(kMaxDesignUnits));
      size = std::pair{*w, *h};
    }
    if (equal_nocase(tag, "Image")) {
      if (!has_name || name.empty()) return fail("its first <Image> names no bitmap");
      if (later && !in_gauge) return fail("its <Image> is outside a <SimGauge.Gauge>");
      // The size must already be known here, because the scan ends at this tag and would not see a
      // later <Size>.
      if (later && !size) return fail("its <SimGauge.Gauge> gives no <Size> before its <Image>");
      return XmlGauge{name, size};
    }
    // The search resumes at the tag's end, past its attributes, so a '<' inside a quoted value is
    // not taken for a new tag.
    at = p;
  }
  if (later && !in_gauge) return fail("it holds no <SimGauge.Gauge>");
  return fail(root_seen ? "it has no <Image> element" : "it holds no XML element");
}

GaugePicture xml_gauge_picture(const GaugeFiles& files, std::string_view gauge) {
  const std::string xml_name = std::string(gauge) + ".xml";
  auto xml = files(xml_name);
  if (!xml) return box(xml_name + ": " + xml.why());
  // The text is a view into the bytes held by `xml`, which must therefore outlive the parse.
  auto read = read_xml_gauge(std::string_view(reinterpret_cast<const char*>(xml->data()), xml->size()));
  if (!read) return box(xml_name + ": " + read.why());
  auto bmp = files(read->image);
  if (!bmp) return box("its image " + read->image + ": " + bmp.why());
  GaugePicture picture = picture_of(*bmp, 0, 0, read->image);
  // The earlier form keeps the bitmap's own size, and a failed decode is passed on with its
  // reason. Past this point the picture is known to have an image.
  if (!read->size || !picture.own()) return picture;
  /* the later form: the image at the top left of a picture of the gauge's size */
  const auto [w, h] = *read->size;
  // A reference into `picture`, so the rows must be copied before picture.image is replaced below.
  const Rgba8Image& image = *picture.image;
  Rgba8Image sized;
  sized.width = w;
  sized.height = h;
  sized.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  // Cropped or padded, never scaled. A 256 x 64 image in a gauge of 200,100 gives 64 rows of 200
  // pixels, and rows 64 to 99 stay transparent.
  const int rows = std::min(h, image.height), cols = std::min(w, image.width);
  for (int row = 0; row < rows; ++row)
    std::memcpy(sized.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(w) * 4,
                image.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(image.width) * 4,
                static_cast<size_t>(cols) * 4);
  picture.image = std::move(sized);
  return picture;
}

}  // namespace bench::panelcfg
