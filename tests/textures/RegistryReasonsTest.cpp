// Why an image did not load, through getLastError, and which loader decodes a file whose extension
// names another format. The files are written by Pillow; damaged ones are cut or patched copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resources/Errors.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

using namespace imagetest;

namespace {

// A 4 x 3 picture with every pixel different, in the format Pillow is told, under any name.
void writeWithPillow(const std::string& path, const std::string& format,
                     const std::string& mode = "RGB") {
    const std::string code =
        "from PIL import Image\n"
        "image = Image.new('RGB', (4, 3))\n"
        "image.putdata([(20 * i, 200 - 10 * i, 7 * i) for i in range(12)])\n"
        "image.convert('" +
        mode + "').save('" + path + "', '" + format + "')\n";
    const std::string script = path + ".py";
    writeFileText(script, code);
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + script + "'").status, 0) << path;
}

std::vector<uint8_t> cut(const std::vector<uint8_t>& bytes, size_t length) {
    return {bytes.begin(), bytes.begin() + static_cast<long>(length)};
}

struct Loaded {
    std::unique_ptr<Texture> texture;
    std::string messages;
    std::string reason;
};

Loaded load(const std::string& name) {
    Loaded loaded;
    forgetReason();
    testing::internal::CaptureStderr();
    loaded.texture.reset(loadTextureImage(name.c_str()));
    loaded.messages = testing::internal::GetCapturedStderr();
    loaded.reason = getLastError();
    return loaded;
}

// Gives null without a reason of its own.
class RefusingLoader : public TextureLoader {
  public:
    Texture* load(FileData*) override { return nullptr; }
};

enum class Message { none, cannotLoad, noLoader };

std::string messageFor(Message message, const std::string& name) {
    switch (message) {
        case Message::cannotLoad:
            return "Cannot load \"" + name + "\"\n";
        case Message::noLoader:
            return "No loader for " + name + " !!!\n";
        default:
            return "";
    }
}

}  // namespace

// Each failure gives null, the message its case always gave, and a reason that names the file and
// says what was wrong.
TEST(ImageReasons, EachFailureNamesTheFileAndTheFault) {
    TempDir dir;
    writeWithPillow(dir.file("good.png"), "PNG");
    writeWithPillow(dir.file("good.bmp"), "BMP");
    writeWithPillow(dir.file("mono.bmp"), "BMP", "1");
    writeWithPillow(dir.file("cmyk.jpg"), "JPEG", "CMYK");
    writeWithPillow(dir.file("picture.gif"), "GIF");
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> png = readFileBytes(dir.file("good.png"));
    const std::vector<uint8_t> bmp = readFileBytes(dir.file("good.bmp"));
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    writeFileText(dir.file("empty.png"), "");
    writeFileText(dir.file("text.png"), "just some text, not a picture");
    writeFileText(dir.file("text.jpg"), "just some text, not a picture");
    writeFileText(dir.file("nodot"), "data");
    // Cut 4 bytes into the pixel data: libpng asks for bytes of IDAT that are not there.
    const size_t idat = std::string(png.begin(), png.end()).find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    writeFileBytes(dir.file("cut.png"), cut(png, idat + 8));
    writeFileBytes(dir.file("cutpng"), cut(png, idat + 8));
    writeFileBytes(dir.file("cut.bmp"), cut(bmp, bmp.size() - 10));
    // The 1-bit file declared 2 bits per pixel, a depth only run-length data may have.
    std::vector<uint8_t> twoBit = readFileBytes(dir.file("mono.bmp"));
    twoBit[28] = 2;
    writeFileBytes(dir.file("twobit.bmp"), twoBit);
    std::vector<uint8_t> noWidth = bmp;
    std::fill(noWidth.begin() + 18, noWidth.begin() + 22, 0);
    writeFileBytes(dir.file("nowidth.bmp"), noWidth);
    ASSERT_TRUE(registerTextureLoader("refused", new RefusingLoader));
    writeFileText(dir.file("x.refused"), "data");

    const struct {
        std::string file;
        Message message;
        std::vector<std::string> reasonSays;
    } cases[] = {
        {"missing.png", Message::cannotLoad, {"no such file"}},
        {"folder.png", Message::cannotLoad, {"is a directory"}},
        {"empty.png", Message::cannotLoad, {"empty"}},
        {"text.png", Message::noLoader, {"not a PNG file", "signature"}},
        {"cut.png", Message::noLoader, {"truncated in IDAT"}},
        {"picture.gif", Message::noLoader, {"no loader", ".gif"}},
        {"nodot", Message::none, {"no extension"}},
        {"absent", Message::none, {"file has no extension"}},
        // Without an extension a file is still read: the folder says what it is, and the PNG's
        // first bytes choose its loader.
        {"folder", Message::cannotLoad, {"is a directory"}},
        {"cutpng", Message::noLoader, {"truncated in IDAT"}},
        {"twobit.bmp", Message::noLoader, {"2-bit BMP", "not supported"}},
        {"cut.bmp", Message::noLoader, {"truncated"}},
        {"nowidth.bmp", Message::noLoader, {"size", "0 x 3"}},
        // libjpeg's own words.
        {"text.jpg", Message::noLoader, {"Not a JPEG file"}},
        {"cmyk.jpg", Message::noLoader, {"color conversion"}},
        {"x.refused", Message::noLoader, {"the loader for .refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = dir.file(c.file);
        const Loaded loaded = load(name);
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.messages, messageFor(c.message, name));
        EXPECT_EQ(loaded.reason.rfind(name + ": ", 0), 0u) << loaded.reason;
        for (const std::string& words : c.reasonSays) {
            EXPECT_REASON_HAS(loaded.reason, words);
        }
    }
}

// A PNG saved as .jpg, a JPEG saved as .png, a BMP saved as .png, a DDS saved as .bmp, a PNG
// under an extension no loader has, and files of each kind with no extension at all: the loader of
// the format the first bytes name decodes each, to the same texture as the file under its own
// extension.
TEST(ImageReasons, FirstBytesChooseTheLoaderWhenTheExtensionsLoaderRefuses) {
    TempDir dir;
    writeWithPillow(dir.file("a.png"), "PNG");
    writeWithPillow(dir.file("a.jpg"), "JPEG");
    writeWithPillow(dir.file("a.bmp"), "BMP");
    ASSERT_FALSE(HasFatalFailure());
    const std::string dds = corpusDir() + "/images/dds/uncompressed_rgb.dds";
    const struct {
        std::string original;
        std::string renamed;
    } cases[] = {
        {dir.file("a.png"), dir.file("png.jpg")}, {dir.file("a.jpg"), dir.file("jpeg.png")},
        {dir.file("a.bmp"), dir.file("bmp.png")}, {dds, dir.file("dds.bmp")},
        {dir.file("a.png"), dir.file("png.gif")}, {dir.file("a.jpg"), dir.file("jpeg.JPEG2")},
        {dir.file("a.png"), dir.file("png")},     {dir.file("a.jpg"), dir.file("jpeg")},
        {dir.file("a.bmp"), dir.file("bmp")},     {dds, dir.file("dds")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed);
        writeFileBytes(c.renamed, readFileBytes(c.original));
        const Loaded original = load(c.original);
        ASSERT_NE(original.texture, nullptr);
        const Loaded renamed = load(c.renamed);
        ASSERT_NE(renamed.texture, nullptr) << renamed.reason;
        EXPECT_EQ(renamed.messages, "");
        EXPECT_EQ(renamed.texture->getWidth(), original.texture->getWidth());
        EXPECT_EQ(renamed.texture->getHeight(), original.texture->getHeight());
        EXPECT_EQ(renamed.texture->getNumComponents(), original.texture->getNumComponents());
        EXPECT_EQ(storedBytes(*renamed.texture), storedBytes(*original.texture));
        // The refusal a second loader made good is no failure: the reason before stays.
        EXPECT_EQ(renamed.reason, "(no reason recorded)");
    }
}

// TGA has no signature, so a TGA file under another name is not found out; and a file of one
// format that is damaged fails with its own format's reason, whatever its extension.
TEST(ImageReasons, WhatTheFirstBytesCannotSave) {
    TempDir dir;
    writeWithPillow(dir.file("a.tga"), "TGA");
    writeWithPillow(dir.file("a.png"), "PNG");
    ASSERT_FALSE(HasFatalFailure());
    writeFileBytes(dir.file("tga.png"), readFileBytes(dir.file("a.tga")));
    const std::vector<uint8_t> png = readFileBytes(dir.file("a.png"));
    writeFileBytes(dir.file("cutpng.jpg"), cut(png, 40));

    const Loaded tga = load(dir.file("tga.png"));
    EXPECT_EQ(tga.texture, nullptr);
    EXPECT_EQ(tga.messages, messageFor(Message::noLoader, dir.file("tga.png")));
    EXPECT_REASON_HAS(tga.reason, "not a PNG file");

    const Loaded cutPng = load(dir.file("cutpng.jpg"));
    EXPECT_EQ(cutPng.texture, nullptr);
    EXPECT_EQ(cutPng.messages, messageFor(Message::noLoader, dir.file("cutpng.jpg")));
    EXPECT_REASON_HAS(cutPng.reason, dir.file("cutpng.jpg") + ": truncated");
}

// A success leaves the reason alone; the reason is kept per thread, so a failure on another
// thread does not touch this one's.
TEST(ImageReasons, ReasonsAreKeptPerThreadAndSurviveSuccesses) {
    TempDir dir;
    writeWithPillow(dir.file("good.png"), "PNG");
    ASSERT_FALSE(HasFatalFailure());
    writeFileText(dir.file("bad.bmp"), "BM but nothing after");

    const Loaded bad = load(dir.file("bad.bmp"));
    ASSERT_EQ(bad.texture, nullptr);
    const std::string mine = getLastError();
    EXPECT_REASON_HAS(mine, dir.file("bad.bmp"));

    std::unique_ptr<Texture> good(loadTextureImage(dir.file("good.png").c_str()));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(getLastError(), mine);

    std::string otherBefore;
    std::string otherAfter;
    std::thread other([&] {
        otherBefore = getLastError();
        testing::internal::CaptureStderr();
        std::unique_ptr<Texture> none(loadTextureImage(dir.file("missing.png").c_str()));
        testing::internal::GetCapturedStderr();
        otherAfter = getLastError();
    });
    other.join();
    EXPECT_EQ(otherBefore, "");
    EXPECT_REASON_HAS(otherAfter, "missing.png: no such file");
    EXPECT_EQ(getLastError(), mine);
}

// The registry's own refusals say why too.
TEST(ImageReasons, RefusedRegistrationsSayWhy) {
    registerBuiltinTextureLoaders();
    RefusingLoader loader;
    forgetReason();
    EXPECT_FALSE(registerTextureLoader("png", &loader));
    EXPECT_REASON_HAS(getLastError(), "png: a loader is already registered");
    EXPECT_FALSE(registerTextureLoader(std::string(128, 'x').c_str(), &loader));
    EXPECT_REASON_HAS(getLastError(), "too long");
}
