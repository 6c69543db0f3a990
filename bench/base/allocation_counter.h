/*
** The count of operator new calls so far, in a binary linked with
** allocation_counter.cpp (which replaces the global operator new and delete).
*/
#pragma once

long allocation_count();
