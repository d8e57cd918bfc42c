#pragma once
#include "model/StudyEvent.h"

class MeasurementParameter;

// A measured value of a typed parameter at a sample of the study.
class StudyEventMeasurement : public StudyEvent
{
public:
    StudyEventMeasurement(int32_t position, const MeasurementParameter* parameter, float value);

    int32_t GetPosition() const override;
    // "IBW: 72.25(kg)"
    std::string ToText() const override;
    // 0 when the event has no parameter.
    int32_t GetParameterId() const;
    float GetValue() const { return value; }
    const MeasurementParameter* GetParameter() const { return parameter; }

private:
    int32_t position;
    float value;
    const MeasurementParameter* parameter;
};
