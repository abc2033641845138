/*
 * Gathers PCM of any length in an input buffer and encodes it in whole frames with the kit's AAC
 * encoder. ProcessAudio appends a piece, then EncodeHeldFrames takes off as many full frames as
 * there are and keeps the rest for the next call. The frames of one call lie one behind the other
 * in the output buffer, which the next call fills again from its start. Init must come first, and
 * after Close the stage refuses PCM.
 */
#include "streaming/AACEncoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "streaming/kit/TryMake.h"

int AACEncoder::Init(TranscoderConfigParams* params)
{
    m_pParams = static_cast<AACEncoderConfigParams*>(params);
    m_NextFrameTime = m_pParams->StartTime;

    m_pEncoderParams = kit::TryMake<kit::AACEncoderParams>();
    if (!m_pEncoderParams || m_pParams->BitsPerSample != 16) {
        return kSetUpFailed;
    }
    m_pEncoderParams->Channels = std::min<int>(m_pParams->Channels, 2);
    m_pEncoderParams->SampleRate = m_pParams->SampleRate;
    m_pEncoderParams->BitRate = m_pParams->BitRate * 1024;
    // Reset reads m_pEncoderParams, so the settings must be complete by now.
    if (Reset() != 0) {
        return kSetUpFailed;
    }

    m_InBufferLength = 0;
    m_pInBuffer = kit::MakeAlignedBuffer(kBufferSize);
    m_pOutBuffer = kit::MakeAlignedBuffer(kBufferSize);
    if (!m_pInBuffer || !m_pOutBuffer) {
        return kSetUpFailed;
    }
    m_pInputData = kit::TryMake<kit::AudioData>();
    if (!m_pInputData) {
        return kNoInputContainer;
    }
    m_pOutputData = kit::TryMake<kit::MediaData>();
    return m_pOutputData ? 0 : kNoOutputContainer;
}

int AACEncoder::ProcessAudio(BaseMediaSample* sample)
{
    const auto* pcm = static_cast<EncoderAudioSample*>(sample);
    pcm->Output->reset();
    // Init makes m_pOutputData last, and a failed Reset leaves no m_pEncoder, so the stage needs
    // both to be ready.
    const bool ready = m_pEncoder && m_pOutputData;
    // Subtracting keeps the sum from overflowing: with 1,000 bytes held, up to 1,047,576 more fit.
    const bool fits = pcm->Size >= 0 && pcm->Size <= kBufferSize - m_InBufferLength;
    if (!ready || !fits || (pcm->Size > 0 && !pcm->Data)) {
        return kEncodingFailed;
    }
    std::copy_n(pcm->Data, pcm->Size, m_pInBuffer.get() + m_InBufferLength);
    m_InBufferLength += pcm->Size;
    return EncodeHeldFrames(pcm->Output);
}

int AACEncoder::EncodeHeldFrames(std::unique_ptr<EncodedAudioFrame>* list)
{
    kit::AudioCodecParams codec;
    m_pEncoder->QueryParams(&codec);
    const size_t frameBytes = codec.SuggestedInputSize;
    // If the kit suggests 4,096 bytes, stereo gives 1,024 samples, about 21.3 ms at 48,000 Hz.
    const size_t frameSamples = frameBytes / sizeof(int16_t) / m_pEncoderParams->Channels;
    const double frameDuration = static_cast<double>(frameSamples) / m_pParams->SampleRate;

    // The held length is 0 from here until the loop is through, so a failure on the way drops the
    // PCM.
    std::span<uint8_t> input(m_pInBuffer.get(), std::exchange(m_InBufferLength, 0));
    std::span<uint8_t> room(m_pOutBuffer.get(), kBufferSize);
    for (; input.size() >= frameBytes; input = input.subspan(frameBytes)) {
        m_pInputData->AttachBuffer(input.data(), frameBytes);
        m_pInputData->SetDataLength(frameBytes);
        m_pOutputData->AttachBuffer(room.data(), room.size());
        auto node = kit::TryMake<EncodedAudioFrame>();
        if (!node || m_pEncoder->EncodeFrame(m_pInputData.get(), m_pOutputData.get()) != kit::kOk) {
            return kEncodingFailed;
        }
        node->Time = m_NextFrameTime;
        node->Data = room.data();
        node->Size = static_cast<int32_t>(m_pOutputData->GetDataLength());
        room = room.subspan(node->Size);
        m_NextFrameTime += frameDuration;

        *list = std::move(node);
        // The next node goes into this one's Next, which keeps the list in time order.
        list = &(*list)->Next;
    }
    // With less than one frame held, source and target are the same bytes, which memcpy would not
    // allow.
    std::memmove(m_pInBuffer.get(), input.data(), input.size());
    m_InBufferLength = static_cast<int32_t>(input.size());
    return 0;
}

int AACEncoder::Close()
{
    m_pInBuffer.reset();
    m_pOutBuffer.reset();
    m_pInputData.reset();
    m_pOutputData.reset();
    m_pEncoderParams.reset();
    m_pEncoder.reset();
    return 0;
}

int AACEncoder::Reset()
{
    m_pEncoder = kit::TryMake<kit::AACEncoderInt>();
    if (!m_pEncoder || !m_pEncoderParams || m_pEncoder->Init(m_pEncoderParams.get()) != kit::kOk) {
        m_pEncoder.reset();
        return kSetUpFailed;
    }
    return 0;
}
