#pragma once

class DataModule;
class Exporter;
class HistoryPages;
class InMemoryDataPage;

// The save buttons of the in-memory and history pages, wired to their export actions:
// the in-memory table as CSV, the daily and summary results as CSV and their charts as
// pictures.
void wirePageExports(Exporter* exporter, DataModule* dm, InMemoryDataPage* inMemory, HistoryPages* history);
