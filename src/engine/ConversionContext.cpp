// ConversionContext
