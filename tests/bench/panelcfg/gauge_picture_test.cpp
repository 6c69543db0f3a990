/*
** Other gauges' pictures read from their files, never run: a second module of our
** interface (Second.gau, built by the tests), a copy of our own .gau, XML gauges in
** a folder and in cabinets made with gcab; and damaged files of each kind, which
** give a box and a reason, never a read outside their bytes.
*/
#include "bench/panelcfg/gauge_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "bench/base/strings.h"

using namespace bench::panelcfg;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> second_gau() { return read_file(TEST_LIB_DIR "/Second.gau"); }
std::vector<uint8_t> face_bmp() {
  return read_file(MORVALTINE_SOURCE_DIR "/tests/bench/panelcfg/fixture/second_gauge/face.bmp");
}

/* r, g, b, a of a pixel */
std::array<int, 4> px(const bench::Rgba8Image& image, int x, int y) {
  const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}
constexpr std::array<int, 4> kClear{0, 0, 0, 0}, kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255},
    kWhite{255, 255, 255, 255};

/* The 20 x 12 face: blue, a clear 2 x 2 corner at the upper left, a white right
   edge, a red F whose stem is column 5 from row 2 to 9. */
void expect_face(const bench::Rgba8Image& image, int dx, int dy) {
  ASSERT_EQ(image.width, 20);
  ASSERT_EQ(image.height, 12);
  EXPECT_EQ(px(image, dx + 0, dy + 0), kClear);
  EXPECT_EQ(px(image, dx + 2, dy + 0), kBlue);
  EXPECT_EQ(px(image, dx + 5, dy + 2), kRed);
  EXPECT_EQ(px(image, dx + 10, dy + 2), kRed);
  EXPECT_EQ(px(image, dx + 5, dy + 9), kRed);
  EXPECT_EQ(px(image, dx + 6, dy + 9), kBlue);
}

TEST(module_picture, the_named_gauge_shows_its_first_static_image_at_its_position) {
  std::vector<uint8_t> gau = second_gau();
  ASSERT_FALSE(gau.empty());
  GaugePicture clock = module_picture(gau, "cLOCK");
  ASSERT_TRUE(clock.own()) << clock.reason;
  EXPECT_EQ(clock.from, "BITMAP 0x3000");
  expect_face(*clock.image, 0, 0);
  EXPECT_EQ(px(*clock.image, 19, 11), kWhite);

  /* past a string element, the static image stands at (3, 2) of a picture of its own size */
  GaugePicture offset = module_picture(gau, "Offset");
  ASSERT_TRUE(offset.own()) << offset.reason;
  expect_face(*offset.image, 3, 2);
  EXPECT_EQ(px(*offset.image, 0, 0), kClear);
  EXPECT_EQ(px(*offset.image, 19, 11), kBlue);

  /* at (4, 0): moved along x alone */
  GaugePicture edge = module_picture(gau, "Edge");
  ASSERT_TRUE(edge.own()) << edge.reason;
  expect_face(*edge.image, 4, 0);
  EXPECT_EQ(px(*edge.image, 3, 5), kClear);

  GaugePicture none = module_picture(gau, "Altimeter");
  EXPECT_FALSE(none.own());
  EXPECT_EQ(none.reason, "it has no gauge of that name (it has Clock, Offset, Edge)");
}

TEST(module_picture, a_copy_of_our_module_is_read_as_another_gauge_not_run) {
  std::vector<uint8_t> gau = read_file(MORVALTINE_BIN_DIR "/../../win32/bin/Morvaltine.gau");
  if (gau.empty()) GTEST_SKIP() << "the Windows build is not there";
  GaugePicture p = module_picture(gau, "morvaltine");
  ASSERT_TRUE(p.own()) << p.reason;
  EXPECT_EQ(p.from, "BITMAP 0x2400");
  EXPECT_EQ(p.image->width, 418);
  EXPECT_EQ(p.image->height, 366);
}

/* Where the first bitmap resource's header starts in Second.gau: its width field follows. */
size_t dib_offset(const std::vector<uint8_t>& gau) {
  std::vector<uint8_t> face = face_bmp();
  auto at = std::search(gau.begin(), gau.end(), face.begin() + 14, face.begin() + 14 + 40);
  EXPECT_NE(at, gau.end());
  return static_cast<size_t>(at - gau.begin());
}

/* The bitmap resource's palette where its header gives no colour count: as many
   as its bits reach (256 for 8 bits), so the pixels start after them. */
TEST(module_picture, an_8_bit_resource_with_no_colour_count_has_a_full_palette) {
  std::vector<uint8_t> gau = second_gau();
  const size_t dib = dib_offset(gau);
  ASSERT_EQ(gau[dib + 14], 8);              /* biBitCount, 8 */
  std::memset(gau.data() + dib + 32, 0, 4); /* biClrUsed, 256 in the file */
  GaugePicture p = module_picture(gau, "Clock");
  ASSERT_TRUE(p.own()) << p.reason;
  expect_face(*p.image, 0, 0);
  EXPECT_EQ(px(*p.image, 19, 11), kWhite);
}

TEST(module_picture, what_is_no_module_of_this_interface_or_too_large_is_a_box_saying_why) {
  std::vector<uint8_t> gau = second_gau();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> wide = gau;
  const size_t dib = dib_offset(gau);
  wide[dib + 4] = 0x88, wide[dib + 5] = 0x13; /* 5000 wide */
  std::vector<uint8_t> flat = gau;
  flat[dib + 8] = flat[dib + 9] = 0; /* 0 rows */
  std::vector<Case> cases = {
      {"text", bytes_of("[Window00]\n"), "it is not a Windows library (no MZ header)"},
      {"cut short", std::vector<uint8_t>(gau.begin(), gau.begin() + 300), "it is its optional header"},
      {"a bitmap past 4096 a side", wide, "its bitmap is 5000 x 12, larger than 4096 pixels a side"},
      {"a bitmap of no rows", flat, "its bitmap is 20 x 0: no pixels"},
      {"past 64 MiB", std::vector<uint8_t>(kMaxGaugeFileBytes + 1), "the file is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    GaugePicture p = module_picture(c.bytes, "Clock");
    EXPECT_FALSE(p.own()) << c.what;
    EXPECT_EQ(p.reason.substr(0, std::strlen(c.reason)), c.reason) << c.what << ": " << p.reason;
  }
}

/* Under the sanitizers: Second.gau cut at every length and damaged at random, word
   by word, through its headers and records; each answer is a picture or a reason. */
TEST(module_picture, a_damaged_module_gives_a_picture_or_a_reason_reading_only_its_bytes) {
  std::vector<uint8_t> gau = second_gau();
  for (size_t n = 0; n < gau.size(); n += 7) {
    GaugePicture p = module_picture(std::span<const uint8_t>(gau.data(), n), "Clock");
    EXPECT_TRUE(p.own() || !p.reason.empty());
  }
  std::mt19937 random(20261225);
  int boxes = 0;
  for (int i = 0; i < 4000; ++i) {
    std::vector<uint8_t> copy = gau;
    for (int k = 0; k < 4; ++k) {
      size_t at = (random() % (copy.size() - 4)) & ~size_t(3);
      uint32_t value = random() % 2 ? random() : static_cast<uint32_t>(random() % 0x4000);
      std::memcpy(copy.data() + at, &value, 4);
    }
    GaugePicture p = module_picture(copy, random() % 2 ? "Clock" : "Offset");
    if (p.own()) {
      EXPECT_LE(p.image->width, kMaxGaugeFileBytes);
    } else {
      EXPECT_FALSE(p.reason.empty());
      ++boxes;
    }
  }
  EXPECT_GT(boxes, 0);
}

TEST(xml_gauge, the_first_image_element_names_the_bitmap) {
  struct Case {
    const char* xml;
    const char* name; /* null: none */
    const char* why;
  };
  const Case cases[] = {
      {"<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>", "face.bmp", ""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- <Image Name=\"no.bmp\"/> -->\n<gauge name='c'>\n"
       "  <Element><IMAGE  name = 'Dial.BMP' ImageSizes=\"1,2\"></IMAGE></Element><Image "
       "Name=\"2.bmp\"/></gauge>",
       "Dial.BMP", ""},
      {"<Gauge><Element><Select/></Element></Gauge>", nullptr, "it has no <Image> element"},
      {"<Panel><Image Name=\"a.bmp\"/></Panel>", nullptr, "its root element is <Panel>, not <Gauge>"},
      {"<Gauge><Image Bright=\"Yes\"/></Gauge>", nullptr, "its first <Image> names no bitmap"},
      {"<Gauge><Image Name=\"a.bmp/></Gauge>", nullptr, "attribute Name has no end"},
      {"<Gauge><Image Name=a.bmp/></Gauge>", nullptr, "attribute Name is not quoted"},
      {"<!-- open", nullptr, "a comment has no end"},
      /* the later form: the gauge's <Size> and the first <Image> in it or its elements */
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimBase.Document Type=\"AceXML\" "
       "version=\"1,0\"><SimGauge.Gauge id=\"Radar\"><Size>500,600</Size><Element><Image "
       "Name=\"radar_face.bmp\"/></Element></SimGauge.Gauge></SimBase.Document>",
       "radar_face.bmp", ""},
      {"<SimBase.Document><SimGauge.Gauge><Size>64,32</Size><Image Name=\"a.bmp\"/></SimGauge.Gauge>"
       "</SimBase.Document>",
       "a.bmp", ""},
      {"<SimBase.Document><SimGauge.Gauge><Image Name=\"a.bmp\"/></SimGauge.Gauge></SimBase.Document>",
       nullptr, "its <SimGauge.Gauge> gives no <Size> before its <Image>"},
      {"<SimBase.Document><SimGauge.Gauge><Size>0,32</Size><Image Name=\"a.bmp\"/></SimGauge.Gauge>"
       "</SimBase.Document>",
       nullptr, "its <Size> is no W,H from 1 to 4096"},
      {"<SimBase.Document><Image Name=\"a.bmp\"/></SimBase.Document>", nullptr,
       "its <Image> is outside a <SimGauge.Gauge>"},
      {"<SimBase.Document><Other/></SimBase.Document>", nullptr, "it holds no <SimGauge.Gauge>"},
      {"", nullptr, "it holds no XML element"},
      {"\x01\x02 binary", nullptr, "it holds no XML element"},
  };
  for (const Case& c : cases) {
    auto name = first_image_name(c.xml);
    if (c.name) {
      ASSERT_TRUE(name) << c.xml << ": " << name.why();
      EXPECT_EQ(*name, c.name) << c.xml;
    } else {
      ASSERT_FALSE(name) << c.xml;
      EXPECT_EQ(name.why(), c.why) << c.xml;
    }
  }
}

GaugeFiles files_of(std::map<std::string, std::vector<uint8_t>> files) {
  return [files](std::string_view name) -> bench::Result<std::vector<uint8_t>> {
    for (const auto& [n, bytes] : files)
      if (bench::equal_nocase(n, name)) return bytes;
    return bench::fail("no such file");
  };
}

TEST(xml_gauge, the_picture_is_the_image_from_the_same_files_or_a_box_saying_which_is_missing) {
  const std::string xml = "<Gauge Name=\"Clock\"><Image Name=\"Face.bmp\"/></Gauge>";
  GaugePicture p =
      xml_gauge_picture(files_of({{"clock.XML", bytes_of(xml)}, {"face.bmp", face_bmp()}}), "Clock");
  ASSERT_TRUE(p.own()) << p.reason;
  EXPECT_EQ(p.from, "Face.bmp");
  expect_face(*p.image, 0, 0);

  EXPECT_EQ(xml_gauge_picture(files_of({{"face.bmp", face_bmp()}}), "Clock").reason,
            "Clock.xml: no such file");
  EXPECT_EQ(xml_gauge_picture(files_of({{"Clock.xml", bytes_of(xml)}}), "Clock").reason,
            "its image Face.bmp: no such file");
  EXPECT_EQ(
      xml_gauge_picture(files_of({{"Clock.xml", bytes_of(xml)}, {"face.bmp", bytes_of("BM..")}}), "Clock")
          .reason.substr(0, 22),
      "its bitmap Face.bmp no");
}

/* The later form is drawn at its gauge's <Size> (not another element's): the image
   at the top left, the rest clear. */
TEST(xml_gauge, the_later_form_is_drawn_at_the_gauges_size) {
  const std::string xml =
      "\xEF\xBB\xBF<SimBase.Document Type=\"AceXML\"><Descr.Thumbnail><Size>5,5</Size></Descr.Thumbnail>"
      "<SimGauge.Gauge id=\"Radar\"><Size>30,10</Size>"
      "<Element><Image Name=\"face.bmp\"/></Element></SimGauge.Gauge></SimBase.Document>";
  GaugePicture p =
      xml_gauge_picture(files_of({{"Radar.xml", bytes_of(xml)}, {"face.bmp", face_bmp()}}), "Radar");
  ASSERT_TRUE(p.own()) << p.reason;
  ASSERT_EQ(p.image->width, 30);
  ASSERT_EQ(p.image->height, 10);
  EXPECT_EQ(px(*p.image, 2, 0), kBlue);
  EXPECT_EQ(px(*p.image, 5, 2), kRed);
  EXPECT_EQ(px(*p.image, 19, 9), kWhite);
  EXPECT_EQ(px(*p.image, 20, 0), kClear);
  EXPECT_EQ(px(*p.image, 29, 9), kClear);
}

/* A cabinet made with gcab (compressed, -z) of the files given. */
std::vector<uint8_t> make_cabinet(const std::string& name,
                                  const std::map<std::string, std::vector<uint8_t>>& files) {
  fs::path dir = fs::path(TEST_LIB_DIR) / ("cab_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  std::string command = "cd '" + (dir / "in").string() + "' && gcab -c -z ../" + name + ".cab";
  for (const auto& [n, bytes] : files) {
    fs::create_directories((dir / "in" / n).parent_path());
    std::ofstream(dir / "in" / n, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    command += " '" + n + "'";
  }
  EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
  return read_file(dir / (name + ".cab"));
}

TEST(cabinet_gauge, the_gauge_xml_and_its_bitmap_are_read_from_the_cabinet) {
  ASSERT_TRUE(cabinets_readable());
  const std::string xml = "<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>";
  std::vector<uint8_t> cab = make_cabinet("Clock", {{"Clock.xml", bytes_of(xml)}, {"FACE.BMP", face_bmp()}});
  ASSERT_FALSE(cab.empty());
  GaugePicture p = xml_gauge_picture(cabinet_files(cab), "clock");
  ASSERT_TRUE(p.own()) << p.reason;
  expect_face(*p.image, 0, 0);
  EXPECT_EQ(xml_gauge_picture(cabinet_files(cab), "Altimeter").reason,
            "Altimeter.xml: no such file in the cabinet");
}

/* A cabinet made of a folder stores its files with the folder's name before them:
   a gauge's files are found by their own names all the same. */
TEST(cabinet_gauge, files_in_a_folder_of_the_cabinet_are_found_by_their_names) {
  const std::string xml = "<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>";
  std::vector<uint8_t> cab =
      make_cabinet("Folder", {{"clock/Clock.xml", bytes_of(xml)}, {"clock/face.bmp", face_bmp()}});
  GaugePicture p = xml_gauge_picture(cabinet_files(cab), "Clock");
  ASSERT_TRUE(p.own()) << p.reason;
  expect_face(*p.image, 0, 0);
}

TEST(cabinet_gauge, a_damaged_or_too_large_cabinet_is_a_box_never_a_crash) {
  const std::string xml = "<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>";
  std::vector<uint8_t> cab =
      make_cabinet("Damaged", {{"Clock.xml", bytes_of(xml)}, {"face.bmp", face_bmp()}});
  ASSERT_GT(cab.size(), 64u);
  EXPECT_EQ(xml_gauge_picture(cabinet_files(bytes_of("MSCF not really")), "Clock").reason.substr(0, 42),
            "Clock.xml: it is not a cabinet the bench r");
  /* the first file entry (CFFILE at the header's coffFiles) says it holds 80 MiB */
  std::vector<uint8_t> big = cab;
  const uint32_t files = big[16] | big[17] << 8 | big[18] << 16 | uint32_t(big[19]) << 24;
  const uint32_t length = 80u << 20;
  std::memcpy(big.data() + files, &length, 4);
  EXPECT_NE(xml_gauge_picture(cabinet_files(big), "Clock").reason.find("64 MiB"), std::string::npos)
      << xml_gauge_picture(cabinet_files(big), "Clock").reason;

  for (size_t n = 0; n < cab.size(); n += 5)
    EXPECT_FALSE(xml_gauge_picture(cabinet_files(std::span<const uint8_t>(cab.data(), n)), "Clock").own())
        << n;
  std::mt19937 random(1225);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> copy = cab;
    for (int k = 0; k < 3; ++k) copy[random() % copy.size()] = static_cast<uint8_t>(random());
    GaugePicture p = xml_gauge_picture(cabinet_files(copy), "Clock");
    EXPECT_TRUE(p.own() || !p.reason.empty());
  }
}

}  // namespace
