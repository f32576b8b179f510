#pragma once

#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"

#include <memory>

// A simulated server answering from the workload model, as the demo and
// `tolvane-simserver --model` serve it: the model's instance name, the SQL Server 2022
// version it describes in the login answer, and no record of requests (a long run stays
// flat).
inline void serveWorkloadModel(SimServer& server)
{
    server.setResponder(std::make_shared<WorkloadModel>());
    server.setInstanceName(WorkloadModel::InstanceName);
    server.setServerVersion(16, 0, 4115);
    server.setRecording(false);
}
