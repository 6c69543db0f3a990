/*
** Golden pictures: exact comparison (size, then every channel), the difference
** picture, and the files a mismatch, a missing golden and an update leave.
*/
#include "bench/render/golden.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/base/error.h"
#include "bench/render/png.h"

using bench::Rgba8Image;

namespace {

/* 4 x 3, every pixel different, so that a flip or a channel swap shows. */
Rgba8Image picture() {
  Rgba8Image img{4, 3, std::vector<uint8_t>(4 * 3 * 4)};
  // 17 is odd, so i * 17 + 3 repeats modulo 256 only after 256 steps and all 48 bytes differ. The
  // first pixel is 3, 20, 37, 54.
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 17 + 3);
  return img;
}

// Points at the four bytes of a pixel, red first and alpha last, for reading or changing in place.
// Nothing checks the coordinates.
uint8_t* at(Rgba8Image& img, int x, int y) { return img.rgba.data() + (y * img.width + x) * 4; }

// Decodes the file, so the tests compare stored pixels and do not depend on how the PNG was
// compressed.
Rgba8Image read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bench::decode_png(bytes);
}

// A folder of its own for one test. It is emptied on construction as well, because a run that was
// cut short never reached the destructor, and old files would upset the tests that expect a file
// to be absent or count entries.
struct Dir {
  std::string path;
  explicit Dir(const char* name) : path(testing::TempDir() + "/" + name) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Dir() { std::filesystem::remove_all(path); }
  std::string operator/(const char* file) const { return path + "/" + file; }
};

// Raw bytes, for a file that is not a picture.
std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/* A valid PNG of 1 x 1 pixels whose header then says w x h: the size a decoder
   would allocate for, in a file of a few dozen bytes. */
std::vector<uint8_t> png_declaring(uint32_t w, uint32_t h) {
  std::vector<uint8_t> png = bench::encode_png(Rgba8Image{1, 1, {1, 2, 3, 4}});
  /* signature (8), length (4), "IHDR" (4), then width and height big-endian */
  for (int i = 0; i < 4; ++i) {
    // The most significant byte goes first: 16384 is 0x4000 and becomes 0, 0, 64, 0.
    png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  // A PNG chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
  // offset 12, which puts the checksum itself at 29. Left as it was, it would no longer match the
  // header, and a decoder could refuse the file for that instead of for its size.
  uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once.
void put(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(golden, comparison_is_exact_in_every_channel_and_finds_the_first_pixel_in_reading_order) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*change)(Rgba8Image&);
    uint64_t pixels;
    int x, y;
  } cases[] = {
      {"same", [](Rgba8Image&) {}, 0, -1, -1},
      {"alpha by one", [](Rgba8Image& i) { at(i, 2, 1)[3] ^= 1; }, 1, 2, 1},
      {"red by one", [](Rgba8Image& i) { at(i, 0, 2)[0] ^= 1; }, 1, 0, 2},
      {"blue", [](Rgba8Image& i) { at(i, 3, 0)[2] ^= 0x80; }, 1, 3, 0},
      {"two rows", [](Rgba8Image& i) { at(i, 0, 2)[1] ^= 1, at(i, 3, 1)[1] ^= 1; }, 2, 3, 1},
  };
  // Flipping bits with ^= guarantees a change whatever the byte was. In "two rows" the pixel (0,
  // 2) is changed as well as (3, 1), yet (3, 1) is the first: row 1 is read before row 2, although
  // its x is larger.
  for (const Case& c : cases) {
    Rgba8Image actual = picture();
    c.change(actual);
    bench::ImageDifference d = bench::compare_images(picture(), actual);
    EXPECT_TRUE(d.same_size) << c.name;
    EXPECT_EQ(d.pixels, c.pixels) << c.name;
    EXPECT_EQ(d.first_x, c.x) << c.name;
    EXPECT_EQ(d.first_y, c.y) << c.name;
  }
  // Only `same_size` is checked here; the other fields are left open when the sizes differ.
  Rgba8Image wider{5, 3, std::vector<uint8_t>(5 * 3 * 4)};
  EXPECT_FALSE(bench::compare_images(picture(), wider).same_size);
}

TEST(golden, the_difference_marks_each_differing_pixel_red_on_a_dimmed_copy) {
  Rgba8Image actual = picture();
  // Only alpha changes, by one: a difference the eye could not find in the picture still gets a
  // full red mark.
  at(actual, 1, 2)[3] ^= 1;
  Rgba8Image d = bench::difference_image(picture(), actual);
  ASSERT_EQ(d.width, 4);
  ASSERT_EQ(d.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = at(d, x, y);
      if (x == 1 && y == 2) {
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
      } else {
        const uint8_t* a = at(actual, x, y);
        // The mean of the three channels, divided by 4, which makes 12 in one division. Pixel (0,
        // 0) is 3, 20, 37, so 60 / 12 gives 5.
        EXPECT_EQ(p[0], (a[0] + a[1] + a[2]) / 12) << x << "," << y;
        EXPECT_EQ(p[3], 255);
      }
    }
  /* sizes that differ: the larger, with what only one picture has in red */
  Rgba8Image small{2, 1, std::vector<uint8_t>(2 * 4)};
  // The smaller picture goes first here, so the result must take its size from the second. Pixel
  // (3, 2) exists only in that one.
  Rgba8Image ds = bench::difference_image(small, picture());
  EXPECT_EQ(ds.width, 4);
  EXPECT_EQ(ds.height, 3);
  EXPECT_EQ(at(ds, 3, 2)[0], 255);
  EXPECT_EQ(at(ds, 3, 2)[1], 0);
}

TEST(golden, a_match_passes_and_leaves_no_files) {
  Dir dir("golden_match");
  bench::write_png(dir / "g.png", picture());
  // The last argument chooses the mode: false only compares, true also writes the golden when it
  // does not match.
  bench::GoldenResult r = bench::check_golden(dir / "g.png", picture(), false);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "g.png.actual.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "g.png.diff.png"));
}

TEST(golden, a_mismatch_fails_with_count_and_first_pixel_and_writes_actual_and_diff) {
  Dir dir("golden_mismatch");
  bench::write_png(dir / "g.png", picture());
  Rgba8Image actual = picture();
  // One large and one smallest possible change, in rows 1 and 2; both count as one pixel, and the
  // one in row 1 is reported as the first.
  at(actual, 3, 1)[0] ^= 0xFF;
  at(actual, 2, 2)[1] ^= 0x01;
  bench::GoldenResult r = bench::check_golden(dir / "g.png", actual, false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.expected, "the pixels of " + (dir / "g.png"));
  EXPECT_EQ(r.actual, "2 pixels differ, the first at (3, 1); wrote " + (dir / "g.png.actual.png") + " and " +
                          (dir / "g.png.diff.png"));
  // The picture left for inspection is the one passed in, unaltered; the marks are in the
  // difference file alone.
  EXPECT_EQ(read(dir / "g.png.actual.png").rgba, actual.rgba);
  Rgba8Image diff = read(dir / "g.png.diff.png");
  EXPECT_EQ(at(diff, 3, 1)[0], 255);
  EXPECT_EQ(at(diff, 2, 2)[0], 255);
  EXPECT_EQ(read(dir / "g.png").rgba, picture().rgba); /* the golden stays */

  // With another size there is no count of pixels to report, so the message gives both sizes
  // instead.
  Rgba8Image other{2, 2, std::vector<uint8_t>(2 * 2 * 4, 9)};
  r = bench::check_golden(dir / "g.png", other, false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.expected, "a picture of 4 x 3 pixels like " + (dir / "g.png"));
  // `rfind` from position 0 can only match at the start, so this tests the prefix and leaves the
  // file names after it open.
  EXPECT_EQ(r.actual.rfind("2 x 2 pixels; wrote ", 0), 0u) << r.actual;
}

TEST(golden, a_missing_or_unreadable_golden_fails_unless_updating) {
  Dir dir("golden_missing");
  bench::GoldenResult r = bench::check_golden(dir / "none.png", picture(), false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.actual, "no such file (run with --update to write it)");
  // A plain check must not create the golden, or the next run would pass against a picture nobody
  // had asked for.
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));

  std::ofstream(dir / "junk.png") << "not a picture";
  r = bench::check_golden(dir / "junk.png", picture(), false);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.actual.find("not a readable PNG"), std::string::npos) << r.actual;

  // The two names that failed above: an update creates the missing file and replaces the
  // unreadable one, so it must not depend on decoding the old content.
  for (const char* file : {"none.png", "junk.png"}) {
    r = bench::check_golden(dir / file, picture(), true);
    EXPECT_TRUE(r.ok) << file;
    EXPECT_EQ(read(dir / file).rgba, picture().rgba) << file;
  }
}

TEST(golden, an_update_rewrites_a_differing_golden_and_leaves_no_temporary_file) {
  Dir dir("golden_update");
  // The old golden differs in size as well as in pixels, which an update must accept too.
  Rgba8Image old{2, 2, std::vector<uint8_t>(2 * 2 * 4, 9)};
  bench::write_png(dir / "g.png", old);
  bench::GoldenResult r = bench::check_golden(dir / "g.png", picture(), true);
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], "updated golden " + (dir / "g.png"));
  EXPECT_EQ(read(dir / "g.png").rgba, picture().rgba);
  // Counts the entries of the folder: g.png has to be the only one.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
  /* then it matches, and an update of a match writes nothing */
  EXPECT_TRUE(bench::check_golden(dir / "g.png", picture(), false).ok);
  // Empty notes stand for "nothing written", since a rewrite adds the note checked above.
  EXPECT_TRUE(bench::check_golden(dir / "g.png", picture(), true).notes.empty());
}

TEST(golden, an_update_that_cannot_write_says_so) {
  // The parent folder does not exist, so no file can be created there.
  EXPECT_THROW(bench::check_golden("/nonexistent-dir/g.png", picture(), true), bench::BenchError);
}

/* A name as long as a folder entry may be, so that no file beside it can be
   created (even by root, for whom no folder is read-only). */
std::string longest_name(const Dir& dir, size_t room) {
  // `room` is the number of characters kept free below the limit of 255; 0 gives a name to which
  // nothing can be appended.
  return dir.path + "/" + std::string(255 - room, 'g');
}

TEST(golden, a_mismatch_that_cannot_leave_its_files_still_fails_as_a_mismatch) {
  Dir dir("golden_unwritable");
  std::string golden = longest_name(dir, 0);
  bench::write_png(dir / "g.png", picture());
  // The golden is written under a short name and then renamed, so that setting up the test needs
  // no name longer than the limit.
  std::filesystem::rename(dir / "g.png", golden);
  Rgba8Image actual = picture();
  at(actual, 0, 0)[0] ^= 1;
  // The comparison itself succeeds, so its result must survive the failed write: the mismatch is
  // reported and the write error is added to the text.
  bench::GoldenResult r = bench::check_golden(golden, actual, false);
  EXPECT_FALSE(r.ok);
  // ".actual.png" adds 11 characters to the 255, which the file system refuses.
  EXPECT_EQ(r.actual, "1 pixel differ, the first at (0, 0); cannot write " + golden +
                          ".actual.png: File name too long");
  try {
    // For an update the write is the whole purpose, so the same failure is thrown here, with exit
    // status 2, rather than returned as a result. The line after it is reached only if nothing was
    // thrown.
    bench::check_golden(golden, actual, true);
    ADD_FAILURE() << "an update that cannot write passed";
  } catch (const bench::BenchError& e) {
    EXPECT_EQ(e.exit_status(), 2);
    EXPECT_EQ(std::string(e.what()), "cannot write " + golden + ": File name too long");
  }
}

TEST(golden, what_is_not_a_regular_file_of_bounded_size_and_picture_is_an_error) {
  Dir dir("golden_bad");
  std::filesystem::create_directories(dir / "folder");
  // Opening a FIFO for reading normally blocks until a writer appears, so a check that simply
  // opened it would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // At 4 bytes a pixel this header asks for 1 GiB. The second file has few pixels but one side is
  // a single pixel over 2048, so the limit is shown to hold for each side and not for the area.
  put(dir / "huge.png", png_declaring(16384, 16384));
  put(dir / "wide.png", png_declaring(2049, 1));
  {
    std::ofstream(dir / "long.png") << "x";
    // 32 << 20 is 33554432 bytes, exactly 32 MiB; the extra byte is the smallest excess.
    ASSERT_EQ(truncate((dir / "long.png").c_str(), (32 << 20) + 1), 0); /* sparse: costs no disk */
  }
  struct Case {
    std::string file, says;
  } cases[] = {
      {dir / "folder", "cannot read golden picture " + (dir / "folder") + ": a directory, not a file"},
      {dir / "fifo", "cannot read golden picture " + (dir / "fifo") + ": not a regular file (a FIFO)"},
      {"/dev/zero", "cannot read golden picture /dev/zero: not a regular file (a device)"},
      {dir / "long.png", "golden picture " + (dir / "long.png") + " is larger than 32 MiB"},
      {dir / "huge.png", "golden picture " + (dir / "huge.png") +
                             " declares 16384 x 16384 pixels, more than the 2048 a side a golden may have"},
      {dir / "wide.png", "golden picture " + (dir / "wide.png") +
                             " declares 2049 x 1 pixels, more than the 2048 a side a golden may have"},
  };
  // These cases throw, unlike a missing or undecodable golden, which comes back as a failed
  // result. The exact text is compared so that each file is refused for its own reason.
  for (const Case& c : cases) {
    try {
      bench::check_golden(c.file, picture(), false);
      ADD_FAILURE() << c.file << " passed";
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2) << c.file;
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
  /* 2048 a side is still a golden, of another size than the frame */
  put(dir / "edge.png", bench::encode_png(Rgba8Image{2048, 1, std::vector<uint8_t>(2048 * 4, 7)}));
  // At the limit the file is decoded and compared as usual, so it ends as a size mismatch and not
  // as an exception.
  bench::GoldenResult r = bench::check_golden(dir / "edge.png", picture(), false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.expected, "a picture of 2048 x 1 pixels like " + (dir / "edge.png"));
  /* an update rewrites an oversized golden; a folder it never replaces */
  EXPECT_TRUE(bench::check_golden(dir / "huge.png", picture(), true).ok);
  EXPECT_EQ(read(dir / "huge.png").rgba, picture().rgba);
  EXPECT_THROW(bench::check_golden(dir / "folder", picture(), true), bench::BenchError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(golden, files_are_replaced_never_written_through_a_symlink) {
  Dir dir("golden_links");
  // The links below lead here; any write that followed one would change this content.
  std::ofstream(dir / "victim") << "keep";
  bench::write_png(dir / "g.png", picture());
  for (const char* name : {"g.png.actual.png", "g.png.diff.png", "new.png"})
    std::filesystem::create_symlink(dir / "victim", dir / name);
  Rgba8Image actual = picture();
  at(actual, 1, 1)[2] ^= 1;
  // A mismatch writes both the actual and the difference picture, whose names are links at this
  // point.
  EXPECT_FALSE(bench::check_golden(dir / "g.png", actual, false).ok);
  /* a dangling name is a missing golden; the update puts a file in the link's place */
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.png");
  EXPECT_TRUE(bench::check_golden(dir / "dangling.png", actual, true).ok);
  // The link is pointed at the real golden instead. `actual` differs from it, so an update written
  // through the link would show in g.png.
  std::filesystem::remove(dir / "new.png");
  std::filesystem::create_symlink(dir / "g.png", dir / "new.png");
  EXPECT_TRUE(bench::check_golden(dir / "new.png", actual, true).ok);
  EXPECT_EQ(slurp(dir / "victim"), "keep");
  EXPECT_EQ(read(dir / "g.png").rgba, picture().rgba);
  // `is_symlink` looks at the name itself and not at its target, so this proves that the link was
  // replaced by a file.
  for (const char* name : {"g.png.actual.png", "g.png.diff.png", "dangling.png", "new.png"})
    EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
  EXPECT_EQ(read(dir / "new.png").rgba, actual.rgba);
  EXPECT_EQ(read(dir / "g.png.actual.png").rgba, actual.rgba);
}
