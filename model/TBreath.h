#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

class StudyData;

// One breath, from one inspiration onset to the next, with its mechanics values.
//
// The acquisition (or loader) thread computes a breath while the GUI thread may read it, so every
// value is a relaxed atomic and the list links are published with release: a reader never sees a
// torn value or a half-built neighbour. A value that was not computed is the quiet NaN.
class TBreath
{
public:
    // Breaths whose starts lie less than this many samples apart belong to the same 3 minutes.
    static constexpr uint32_t kThreeMinutes = 46080;

    TBreath(StudyData* study, uint32_t start, uint32_t end, int number, TBreath* next, TBreath* previous);
    TBreath(const TBreath&) = delete;
    TBreath& operator=(const TBreath&) = delete;

    void Compute();
    void SetEnd(uint32_t end);
    void SetSpO2(float value);

    // EtCO2 is computed only while this scale (CO2 counts per display unit) is positive: the
    // acquisition program sets it while a CO2-sensor port is open, the review program always.
    static void SetCO2Scale(double scale);

    StudyData* GetStudy() const { return study; }
    uint32_t GetStart() const { return start; }
    uint32_t GetEndOfInspiration() const { return endOfInspiration; }
    uint32_t GetPauseStart() const { return pauseStart; }
    uint32_t GetEnd() const { return end; }
    uint32_t GetPesOnset() const { return pesOnset; }
    int GetNumber() const { return number; }

    float GetTi() const { return ti; }
    float GetTe() const { return te; }
    float GetTtot() const { return ttot; }
    float GetVTi() const { return vti; }
    float GetVTe() const { return vte; }
    float GetPEEP() const { return peep; }
    float GetPplat() const { return pplat; }
    float GetPIP() const { return pip; }
    float GetPEP() const { return pep; }
    float GetPIF() const { return pif; }
    float GetPEF() const { return pef; }
    float GetPLee() const { return plee; }
    float GetPLei() const { return plei; }
    float GetPesSwing() const { return pesSwing; }
    float GetPEEPiDyn() const { return peepiDyn; }
    float GetMAP() const { return map; }
    float GetVT() const { return vt; }
    float GetRR() const { return rr; }
    float GetTiTtot() const { return tiTtot; }
    float GetIE() const { return ie; }
    float GetDrivingPaw() const { return drivingPaw; }
    float GetDrivingPL() const { return drivingPL; }
    float GetPImax() const { return pimax; }
    float GetPEmax() const { return pemax; }
    float GetP01() const { return p01; }
    float GetCdyn() const { return cdyn; }
    float GetCstat() const { return cstat; }
    float GetCL() const { return cl; }
    float GetRaw() const { return raw; }
    float GetNIP() const { return nip; }
    float GetRSBI() const { return rsbi; }
    float GetMV() const { return mv; }
    float GetSpO2() const;
    float GetEtCO2() const { return etco2; }
    float GetTeSpread() const { return teSpread; }
    float GetTeMedian() const { return teMedian; }
    float GetVTkg() const { return vtkg; }
    float GetPauseLength() const;

    TBreath* GetNext() const { return next.load(std::memory_order_acquire); }
    TBreath* GetPrevious() const { return previous.load(std::memory_order_acquire); }
    void SetNext(TBreath* breath) { next.store(breath, std::memory_order_release); }

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }
    bool IsMarked() const { return marked; }
    void SetMarked(bool on) { marked = on; }
    const std::string& GetComment() const { return comment; }
    void AppendComment(const std::string& text) { comment += text; }

    bool HasEnoughMarkedBreaths(int n) const;

    // This breath or the nearest earlier one with a Pplat, within three minutes.
    TBreath* LastWithPlateau();
    bool IsInspiratoryLongPause() const;
    bool IsExpiratoryLongPause() const;
    TBreath* PreviousInspiratoryLongPause() const;
    TBreath* NextInspiratoryLongPause() const;
    TBreath* PreviousExpiratoryLongPause() const;
    TBreath* NextExpiratoryLongPause() const;
    TBreath* LatestInspiratoryLongPause();
    TBreath* LatestExpiratoryLongPause();

private:
    // A value the GUI thread may read while this thread writes it. A float starts as not computed.
    template <class T>
    class Shared
    {
    public:
        Shared() : value(std::is_floating_point_v<T> ? std::numeric_limits<T>::quiet_NaN() : T{}) {}
        Shared(T v) : value(v) {}
        operator T() const { return value.load(std::memory_order_relaxed); }
        void operator=(T v) { value.store(v, std::memory_order_relaxed); }

    private:
        std::atomic<T> value;
    };

    void FindPhases();
    void ComputeBasics();
    void ComputeAverages();
    void ComputeDerived();
    void ComputeExpiratoryTimeStatistics();
    void FindPesOnset();
    void ComputePesSwing();
    bool HasEndOfInspiration() const { return endOfInspiration != 0; }
    using Test = bool (TBreath::*)() const;
    TBreath* Latest(Test has);

    StudyData* const study;
    Shared<uint32_t> start;
    Shared<uint32_t> endOfInspiration;
    Shared<uint32_t> pauseStart;
    Shared<uint32_t> end;
    Shared<uint32_t> pesOnset;
    Shared<float> ti, te, ttot;
    Shared<float> vti, vte;
    Shared<float> peep, pplat, pip, pep;
    Shared<float> pif, pef;
    Shared<float> plee, plei;
    Shared<float> pesSwing, peepiDyn;
    Shared<float> map;
    Shared<float> vt, rr;
    Shared<float> tiTtot, ie;
    Shared<float> drivingPaw, drivingPL;
    Shared<float> pimax, pemax, p01;
    Shared<float> cdyn, cstat, cl;
    Shared<float> raw;
    Shared<float> nip;
    Shared<float> rsbi;
    Shared<float> mv;
    Shared<float> spo2;
    Shared<float> etco2;
    Shared<float> teSpread, teMedian;
    Shared<float> vtkg;
    const int number;
    std::atomic<TBreath*> next;
    std::atomic<TBreath*> previous;
    Shared<bool> selected;
    Shared<bool> marked;
    std::string comment;
};
