/*
 * Hands planar 4:2:0 frames to the kit's H.264 encoder and gives back one access unit for each.
 * Init prepares the containers and the output buffer and leaves the making of the encoder to
 * Reset, which later restarts that same encoder. Each access unit overwrites the one before in the
 * single output buffer.
 */
#include "streaming/H264Encoder.h"

#include "streaming/kit/TryMake.h"

int H264Encoder::Init(TranscoderConfigParams* params)
{
    m_pParams = static_cast<H264EncoderConfigParams*>(params);

    m_pEncoderParams = kit::TryMake<kit::H264EncoderParams>();
    m_pInputFrame = kit::TryMake<kit::VideoData>();
    m_pOutputData = kit::TryMake<kit::MediaData>();
    if (!m_pEncoderParams || !m_pInputFrame || !m_pOutputData) {
        return kNoMemory;
    }
    *m_pEncoderParams = {m_pParams->Width, m_pParams->Height, m_pParams->BitRate * 1024};

    const int status = m_pInputFrame->InitByFormat(m_pParams->Width, m_pParams->Height,
                                                   kit::ColorFormat::YCbCr420, 8);
    if (status != kit::kOk) {
        return status;
    }
    // The buffer's length is an int32_t. A larger size allocates nothing, and Reset then reports
    // kNoMemory.
    if (OutBufferSize() <= INT32_MAX) {
        m_pOutBuffer = kit::MakeAlignedBuffer(static_cast<int32_t>(OutBufferSize()));
    }
    return Reset();
}

int H264Encoder::ProcessVideo(BaseMediaSample* sample)
{
    auto* frame = static_cast<EncoderVideoSample*>(sample);
    if (!m_pEncoder || !frame->Data) {
        return kEncodingFailed;
    }
    // At 1280x720 the luma plane takes 921,600 bytes, so the chroma planes start at 921,600 and
    // 1,152,000.
    m_pInputFrame->SetPlanes(frame->Data, frame->Data + Area(), frame->Data + Area() + Area() / 4);
    m_pOutputData->AttachBuffer(m_pOutBuffer.get(), OutBufferSize());
    if (m_pEncoder->EncodeFrame(m_pInputFrame.get(), m_pOutputData.get()) != kit::kOk) {
        return kEncodingFailed;
    }
    *frame->Output = m_pOutputData->GetBufferStart();
    frame->OutputSize = static_cast<int32_t>(m_pOutputData->GetDataLength());
    return 0;
}

int H264Encoder::Close()
{
    m_pOutBuffer.reset();
    m_pInputFrame.reset();
    m_pOutputData.reset();
    m_pEncoderParams.reset();
    m_pEncoder.reset();
    return 0;
}

int H264Encoder::Reset()
{
    // This also stops a Reset after Close, when the encoder's settings are gone too.
    if (!m_pOutBuffer) {
        return kNoMemory;
    }
    if (m_pEncoder) {
        return m_pEncoder->Reset();
    }
    m_pEncoder = kit::TryMake<kit::H264VideoEncoder>();
    return m_pEncoder ? m_pEncoder->Init(m_pEncoderParams.get()) : kNoMemory;
}
