/*
 * Checks BufferObject against a live GL context by comparing what its methods do with what GL
 * itself reports. A buffer is bound to a target first and the later calls take no target, so the
 * tests query the binding and size on that target to learn which buffer was really affected. The
 * fixture makes the context and loads the entry points before each test body.
 */
#include "gl/BufferObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "gl/Extensions.h"
#include "support/GlTestContext.h"

namespace {

class BufferObjectTest : public testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        loadGlEntryPoints();
        // GL errors stay recorded until read, so leftovers are drained here; otherwise a later
        // glGetError check could report an error from the setup.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLint bufferSize(GLenum target) {
    GLint size = 0;
    glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
    return size;
}

// Values count up from first and would wrap past 255. 64 from 0 gives 0..63 and 8 from 200 gives
// 200..207, so patched bytes can't be mistaken for the old ones.
std::vector<unsigned char> countingBytes(size_t count, unsigned char first) {
    std::vector<unsigned char> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

}  // namespace

TEST_F(BufferObjectTest, DataRoundTripsThroughSetGetAndMap) {
    BufferObject buffer;
    ASSERT_NE(buffer.getId(), 0u);
    std::vector<unsigned char> data = countingBytes(64, 0);
    std::vector<unsigned char> patch = countingBytes(8, 200);

    buffer.bind(GL_ARRAY_BUFFER_ARB);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(buffer.getId()));
    buffer.setData(64, data.data(), GL_STATIC_DRAW_ARB);
    buffer.setSubData(16, 8, patch.data());
    std::memcpy(data.data() + 16, patch.data(), patch.size());

    std::vector<unsigned char> read(64);
    buffer.getSubData(0, 64, read.data());
    EXPECT_EQ(read, data);
    std::vector<unsigned char> part(4);
    buffer.getSubData(18, 4, part.data());
    // Offset 18 lies two bytes into the patch at 16, so the expected bytes are 202..205.
    EXPECT_EQ(part, std::vector<unsigned char>(data.begin() + 18, data.begin() + 22));

    auto* mapped = static_cast<unsigned char*>(buffer.map(GL_READ_WRITE_ARB));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(mapped, mapped + 64), data);
    mapped[0] = 99;
    // Reading back with getSubData must wait for this, as GL rejects it on a mapped buffer.
    EXPECT_TRUE(buffer.unmap());
    buffer.getSubData(0, 1, read.data());
    EXPECT_EQ(read[0], 99);

    buffer.unbind();
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING_ARB), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BufferObjectTest, OperationsActOnTheRememberedTarget) {
    BufferObject arrayBuffer;
    BufferObject elementBuffer;
    arrayBuffer.bind(GL_ARRAY_BUFFER_ARB);
    arrayBuffer.setData(12, nullptr, GL_STREAM_COPY_ARB);
    elementBuffer.bind(GL_ELEMENT_ARRAY_BUFFER_ARB);
    elementBuffer.setData(40, nullptr, GL_STATIC_DRAW_ARB);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER_ARB), 12);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER_ARB), 40);
    elementBuffer.unbind();
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(arrayBuffer.getId()));
    arrayBuffer.unbind();
}

TEST_F(BufferObjectTest, ChangesWhateverBufferIsBoundOnItsTarget) {
    BufferObject first;
    BufferObject second;
    first.bind(GL_ARRAY_BUFFER_ARB);
    second.bind(GL_ARRAY_BUFFER_ARB);
    // second was bound last, so the 24 bytes go to its store although the call is made on first;
    // first is still empty when it is bound again below.
    first.setData(24, nullptr, GL_STATIC_DRAW_ARB);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER_ARB), 24);
    first.bind(GL_ARRAY_BUFFER_ARB);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER_ARB), 0);
    first.unbind();
}

TEST_F(BufferObjectTest, UnbindBeforeBindUsesTargetZero) {
    BufferObject bound;
    bound.bind(GL_ARRAY_BUFFER_ARB);
    BufferObject fresh;
    fresh.unbind();
    // Target 0 is no buffer target: GL refuses it and keeps its bindings.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(bound.getId()));
    bound.unbind();
}

TEST_F(BufferObjectTest, DestructorDeletesTheBuffer) {
    GLuint id = 0;
    {
        BufferObject buffer;
        buffer.bind(GL_ARRAY_BUFFER_ARB);
        buffer.unbind();
        id = buffer.getId();
        // GL counts a generated name as a buffer only once it has been bound, which is why the
        // bind above is needed.
        ASSERT_TRUE(glIsBufferARB(id));
    }
    EXPECT_FALSE(glIsBufferARB(id));
}

TEST_F(BufferObjectTest, IsSupportedOnMesa) {
    EXPECT_TRUE(BufferObject::isSupported());
}

TEST_F(BufferObjectTest, UnmapIsFalseWhenGlRefusesIt) {
    BufferObject buffer;
    buffer.bind(GL_ARRAY_BUFFER_ARB);
    buffer.setData(16, nullptr, GL_STATIC_DRAW_ARB);
    ASSERT_NE(buffer.map(GL_WRITE_ONLY_ARB), nullptr);
    EXPECT_TRUE(buffer.unmap());
    // Mesa never loses mapped contents; a buffer that is no longer mapped also gives GL_FALSE.
    EXPECT_FALSE(buffer.unmap());
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    buffer.unbind();
}
