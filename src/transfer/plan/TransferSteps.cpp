/*
 * Sorts a plan step into one TStepPart by testing the exclusions in order, so the first that
 * applies names the reason and the probe runs last.
 */
#include "TransferSteps.h"

#include "TTransferSettings.h"
#include "TransferPlan.h"

TStepPart PartOfStep(const TPlanStep& step, const TTransferSettings& settings,
                     const std::function<bool()>& onBothSides) {
    // The gate is exclusive: with gate 5, source version 5 is out and 6 passes.
    if (!PassesGate(step.Gate, settings.SourceVersion)) return TStepPart::OutOfVersion;
    if (step.Full && settings.OnlyReferenceTables) return TStepPart::OnlyReference;
    if (step.Probe && !onBothSides()) return TStepPart::NotOnBothSides;
    // A journal table reaches this line only if no exclusion applied, so one that fails its probe
    // is not emptied either.
    return step.WorkJournal && !settings.CopyWorkJournal ? TStepPart::Emptied : TStepPart::Copied;
}
