// The compiled parts of Boost.JSON and Boost.URL, built into this library.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
