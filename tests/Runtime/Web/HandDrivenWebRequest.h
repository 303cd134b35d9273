#pragma once
// A request whose transfer the test drives by hand: bytes arrive when the test delivers them,
// and the transfer ends when it says so.
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Web/WWW.h"

class HandDrivenWebRequest : public WWW
{
public:
    explicit HandDrivenWebRequest(std::string url, bool cached = false, int version = 0, uint32_t crc = 0)
        : WWW(cached, version, crc), m_Url(std::move(url)), m_Type(cached ? kTypeCached : kTypePlain)
    {
    }
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    int GetSize() override { return int(m_Bytes.size()); }
    int GetPartialSize() override { return int(m_Bytes.size()); }
    double GetETA() override { return 0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return 0; }
    float GetUploadProgress() override { return 0; }
    const char* GetUrl() override { return m_Url.c_str(); }
    bool IsDataReady() override { return m_Done; }
    void IntegrateWebStreamNow() override {}
    int GetType() override { return m_Type; }
    bool IsTransferDone() override { return m_Done; }

    void Deliver(const uint8_t* bytes, size_t length)
    {
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + length);
        UpdateWebStream(false);
    }
    // Delivers the bytes in pieces of `piece` bytes (0: all at once), then ends the transfer.
    void DeliverAll(const std::vector<uint8_t>& bytes, size_t piece = 0)
    {
        if (piece == 0)
            piece = std::max<size_t>(bytes.size(), 1);
        for (size_t at = 0; at < bytes.size(); at += piece)
            Deliver(bytes.data() + at, std::min(piece, bytes.size() - at));
        m_Done = true;
        UpdateWebStream(true);
    }
    // Ends the transfer without a last stream update.
    void MarkDone() { m_Done = true; }

private:
    std::string m_Url;
    int m_Type;
    std::vector<uint8_t> m_Bytes;
    bool m_Done = false;
};
