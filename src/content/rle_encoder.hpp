#pragma once
// Encoder for the run-length picture format that services/rle.hpp decodes. The pack gives every
// picture and every animation an exact byte count, so besides the honest encoding (fills for
// repeats, literals for the rest) the encoder can hit a given length: it starts from the honest
// encoding and spends the spare bytes on other valid encodings of the same pixels (splitting
// literal runs, turning fills into literals). It never drops a pixel: content that is too
// detailed for its length is reported, and the generator simplifies it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace halcyone::content {

using Frames = std::vector<std::vector<std::uint8_t>>;

// The honest encoding of one picture, end mark last.
std::vector<std::uint8_t> rle_encode(std::span<const std::uint8_t> pixels);

// Length of the honest encoding, without building it.
std::size_t rle_encoded_size(std::span<const std::uint8_t> pixels);
std::size_t rle_encoded_size(const Frames& frames);

// The longest encoding of `pixels` pixels: every pixel a run of its own, then the end mark.
constexpr std::size_t rle_max_size(std::size_t pixels) { return 2 * pixels + 1; }

// One picture in exactly `total` bytes. Throws ContentError when the honest encoding is longer
// than that (too detailed) or no encoding has that length.
std::vector<std::uint8_t> rle_encode_exact(std::span<const std::uint8_t> pixels, std::size_t total);

// An animation: the frames encoded one after another, each ending with its own end mark, in
// exactly `total` bytes together. The spare bytes are spread over the frames. Throws
// ContentError as rle_encode_exact does.
std::vector<std::uint8_t> rle_encode_frames(const Frames& frames, std::size_t total);

}  // namespace halcyone::content
