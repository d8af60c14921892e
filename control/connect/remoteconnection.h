#pragma once

// Placeholder until the application-server transport lands.
class TRemoteConnection {};
