#pragma once

#include <functional>

struct TPlanStep;
struct TTransferSettings;

// What a run with given settings does with one plan step. The plan runner,
// the session's row estimate and the check after a run all ask this one
// function, so they can never disagree about which tables a run touches.
enum class TStepPart {
    Copied,          // emptied in the destination, then copied
    Emptied,         // the work journal when it is not copied: only emptied
    OutOfVersion,    // the source's version does not pass the step's gate
    OnlyReference,   // a full step while only reference tables are copied
    NotOnBothSides,  // a probed table that one of the databases lacks
};

inline bool StepRuns(TStepPart part) { return part == TStepPart::Copied || part == TStepPart::Emptied; }

// `onBothSides` is the probe; it is asked only for a probed step that passes
// the gate and the reference-tables filter, and at most once.
TStepPart PartOfStep(const TPlanStep& step, const TTransferSettings& settings,
                     const std::function<bool()>& onBothSides);
