INSERT INTO varndownloadProgress (queueId, chunckObject, lastDate) VALUES (:queueId, :chunckObject, :lastDate)
